// The form-file reader and the text form, on any bytes: a read gives a valid result or raises
// the platform's error and leaves no component behind; what was read writes out and reads
// again. The first byte chooses binary input or its text form.
#include "tests/platform/classes/FilerFixtures.h"

#include <cstdlib>

using namespace filertest;

namespace {

void Require(bool condition) {
  if (!condition)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RegisterSampleClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  std::string binary(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    try {
      binary = ToBinary(binary);
    } catch (const EParserError&) {
      return 0;
    }
  }
  try {
    ToText(binary);
  } catch (const EReadError&) {
  }
  try {
    Owned<TComponent> read(ReadBinary(binary, nullptr));
    const std::string again = Binary(read.get());
    Owned<TComponent> reread(ReadBinary(again, nullptr));
    Require(Binary(reread.get()) == again);
  } catch (const Exception&) {
  }
  {
    Owned<TSampleRoot> into(TSampleRoot::Create(nullptr));
    try {
      ReadBinary(binary, into.get());
    } catch (const Exception&) {
      Require(into->ComponentCount() == 0);
    }
    Require(!into->ComponentState().Contains(csLoading));
  }
  Require(LiveSamples() == 0);
  return 0;
}
