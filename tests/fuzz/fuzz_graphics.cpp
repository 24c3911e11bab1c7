// The picture readers on any bytes: a load succeeds or raises EInvalidGraphic and leaves the
// stream within the data; what was loaded saves and loads again as the same picture.
#include "platform/graphics/Graphics.h"

#include <cstdlib>

using namespace vcl;

namespace {

void Require(bool condition) {
  if (!condition)
    std::abort();
}

Owned<TGraphic> NewGraphic(uint8_t kind) {
  switch (kind % 3) {
  case 0:
    return Owned<TGraphic>(TBitmap::Create());
  case 1:
    return Owned<TGraphic>(TIcon::Create());
  default:
    return Owned<TGraphic>(TMetafile::Create());
  }
}

TBytes Saved(TGraphic* graphic) {
  Owned<TBytesStream> out(TBytesStream::Create());
  graphic->SaveToStream(out.get());
  TBytes bytes = out->Bytes();
  bytes.resize(static_cast<size_t>(out->Size()));
  return bytes;
}

bool SamePixels(TBitmap* a, TBitmap* b) {
  for (Integer y = 0; y < a->Height(); ++y)
    for (Integer x = 0; x < a->Width(); ++x)
      if (a->Pixels(x, y) != b->Pixels(x, y))
        return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  Owned<TGraphic> graphic = NewGraphic(data[0]);
  Owned<TBytesStream> in(TBytesStream::Create(TBytes(data + 1, data + size)));
  try {
    graphic->LoadFromStream(in.get());
  } catch (const EInvalidGraphic&) {
    Require(graphic->Empty());
    return 0;
  }
  Require(in->Position() >= 0 && in->Position() <= in->Size());
  // A small file may describe a large picture; writing one out takes long under the
  // sanitizers and shows nothing more.
  if (Int64(graphic->Width()) * graphic->Height() > (1 << 20))
    return 0;
  const TBytes first = Saved(graphic.get());
  Owned<TGraphic> copy = NewGraphic(data[0]);
  Owned<TBytesStream> again(TBytesStream::Create(first));
  copy->LoadFromStream(again.get());
  Require(copy->Width() == graphic->Width() && copy->Height() == graphic->Height());
  Require(Saved(copy.get()) == first);
  if (auto* bitmap = dynamic_cast<TBitmap*>(graphic.get()))
    Require(SamePixels(bitmap, static_cast<TBitmap*>(copy.get())));
  return 0;
}
