// The parameter list's stored form ("Data") on any bytes: a read gives a list or raises the
// platform's error, and what it leaves, whole or in part, writes out and reads back as the
// same bytes.
#include "base/OrvBasDS.h"

#include <cstdlib>

using namespace vcl;
using namespace orv;

namespace {

void Require(bool condition) {
  if (!condition)
    std::abort();
}

TBytes Save(TOrvaneParams* list) {
  Owned<TBytesStream> stream(TBytesStream::Create());
  list->WriteBinaryData(stream.get());
  return TBytes(stream->Bytes().begin(), stream->Bytes().begin() + stream->Size());
}

bool Load(TOrvaneParams* list, const TBytes& bytes) {
  Owned<TBytesStream> stream(TBytesStream::Create(bytes));
  try {
    list->ReadBinaryData(stream.get());
    return true;
  } catch (const Exception&) {
    return false;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Owned<TOrvaneParams> list(TOrvaneParams::Create(nullptr));
  Load(list.get(), TBytes(data, data + size));
  const TBytes saved = Save(list.get());
  Owned<TOrvaneParams> again(TOrvaneParams::Create(nullptr));
  Require(Load(again.get(), saved));
  Require(Save(again.get()) == saved);
  return 0;
}
