#include "platform/graphics/Graphics.h"

#include "platform/os/Paths.h"
#include "platform/rtl/Format.h"

namespace vcl {

VCL_IMPLEMENT_CLASS(TGraphic)
VCL_IMPLEMENT_CLASS(TPicture)

// TGraphic

bool TGraphic::Empty() const {
  AbstractError();
}

Integer TGraphic::Width() const {
  AbstractError();
}

Integer TGraphic::Height() const {
  AbstractError();
}

void TGraphic::LoadFromStream(TStream*) {
  AbstractError();
}

void TGraphic::SaveToStream(TStream*) {
  AbstractError();
}

void TGraphic::LoadFromFile(const String& fileName) {
  Owned<TFileStream> stream(TFileStream::Create(fileName, fmOpenRead | fmShareDenyWrite));
  LoadFromStream(stream.get());
}

void TGraphic::SaveToFile(const String& fileName) {
  Owned<TFileStream> stream(TFileStream::Create(fileName, fmCreate));
  SaveToStream(stream.get());
}

void TGraphic::SetTransparent(bool value) {
  if (value == FTransparent)
    return;
  FTransparent = value;
  Changed(this);
}

void TGraphic::Changed(TObject*) {
  if (FOnChange)
    FOnChange(this);
}

// TPicture

namespace {

// The kind of graphic that a file of this name holds.
TClass GraphicClassOf(const String& fileName) {
  const String extension = ExtractFileExt(fileName);
  if (SameText(extension, u".bmp"))
    return TBitmap::StaticClass();
  if (SameText(extension, u".ico"))
    return TIcon::StaticClass();
  if (SameText(extension, u".emf") || SameText(extension, u".wmf"))
    return TMetafile::StaticClass();
  throw EInvalidGraphic(Format(u"Unknown picture file extension (.%s)",
                               {extension.empty() ? String() : extension.substr(1)}));
}

Owned<TGraphic> NewGraphic(TClass graphicClass) {
  return Owned<TGraphic>(As<TGraphic>(graphicClass->CreateInstance()));
}

} // namespace

void TPicture::Hold(Owned<TGraphic> graphic) {
  if (graphic)
    graphic->SetOnChange([this](TObject*) { Changed(this); });
  FGraphic = std::move(graphic);
  Changed(this);
}

void TPicture::SetGraphic(TGraphic* value) {
  if (value == FGraphic.get())
    return;
  Owned<TGraphic> copy;
  if (value) {
    copy = NewGraphic(value->ClassType());
    copy->Assign(value);
  }
  Hold(std::move(copy));
}

void TPicture::Assign(TPersistent* source) {
  if (!source)
    SetGraphic(nullptr);
  else if (auto* picture = dynamic_cast<TPicture*>(source))
    SetGraphic(picture->Graphic());
  else if (auto* graphic = dynamic_cast<TGraphic*>(source))
    SetGraphic(graphic);
  else
    inherited::Assign(source);
}

void TPicture::AssignTo(TPersistent* dest) {
  if (FGraphic && Is<TGraphic>(dest))
    dest->Assign(FGraphic.get());
  else
    inherited::AssignTo(dest);
}

void TPicture::LoadFromFile(const String& fileName) {
  Owned<TGraphic> graphic = NewGraphic(GraphicClassOf(fileName));
  graphic->LoadFromFile(fileName);
  Hold(std::move(graphic));
}

void TPicture::SaveToFile(const String& fileName) {
  const TClass graphicClass = GraphicClassOf(fileName);
  if (!FGraphic)
    return;
  if (FGraphic->InheritsFrom(graphicClass)) {
    FGraphic->SaveToFile(fileName);
    return;
  }
  Owned<TGraphic> copy = NewGraphic(graphicClass);
  copy->Assign(FGraphic.get());
  copy->SaveToFile(fileName);
}

void TPicture::DefineProperties(TFiler* filer) {
  auto read = [this](TStream* stream) {
    Byte length = 0;
    stream->ReadBuffer(&length, 1);
    std::string name(length, '\0');
    stream->ReadBuffer(name.data(), length);
    TClass graphicClass = nullptr;
    for (TClass known : {TBitmap::StaticClass(), TIcon::StaticClass(), TMetafile::StaticClass()})
      if (SameText(known->ClassName(), Utf8ToString(name)))
        graphicClass = known;
    if (!graphicClass)
      throw EInvalidGraphic(Format(u"Unknown picture class %s", {Utf8ToString(name)}));
    Owned<TGraphic> graphic = NewGraphic(graphicClass);
    graphic->LoadFromStream(stream);
    Hold(std::move(graphic));
  };
  auto write = [this](TStream* stream) {
    const std::string name = StringToUtf8(FGraphic->ClassName());
    const Byte length = static_cast<Byte>(name.size());
    stream->WriteBuffer(&length, 1);
    stream->WriteBuffer(name.data(), length);
    FGraphic->SaveToStream(stream);
  };
  filer->DefineBinaryProperty(u"Data", read, write, FGraphic && !FGraphic->Empty());
}

void TPicture::Changed(TObject*) {
  if (FOnChange)
    FOnChange(this);
}

} // namespace vcl
