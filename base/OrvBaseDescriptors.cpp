// Column and host-variable descriptors and their lists.
#include "base/OrvBase.h"
#include "platform/rtl/Memory.h"

#include <algorithm>
#include <cstring>

using namespace vcl;

namespace orv {

VCL_IMPLEMENT_CLASS(TOrvaneFieldDef)
VCL_IMPLEMENT_CLASS(TOrvaneFieldDefs)
VCL_IMPLEMENT_CLASS(TOrvaneVariableDefs)

TOrvaneFieldDef::TOrvaneFieldDef(TOrvaneFieldDefs* Owner, const String& Name)
    : FOwner(Owner), FName(Name), FAnsiName(StringToAnsi(Name)) {
  if (FOwner) {
    FOwner->FItems.push_back(this);
    ++FOwner->FLayoutStamp;
  }
}

void TOrvaneFieldDef::Destroy() {
  if (FOwner) {
    auto& items = FOwner->FItems;
    if (auto it = std::find(items.begin(), items.end(), this); it != items.end())
      items.erase(it);
    ++FOwner->FLayoutStamp;
    FOwner = nullptr;
  }
  inherited::Destroy();
}

void TOrvaneFieldDef::SetName(const String& Value) {
  FName = Value;
  FAnsiName = StringToAnsi(Value);
}

void TOrvaneFieldDefs::Destroy() {
  Clear();
  inherited::Destroy();
}

TOrvaneFieldDef* TOrvaneFieldDefs::AddFieldDef(const String& Name) {
  const Integer offset = Size();
  TOrvaneFieldDef* def = TOrvaneFieldDef::Create(this, Name);
  def->FFieldNo = GetCount() - 1;
  def->FOffset = offset;
  return def;
}

void TOrvaneFieldDefs::Clear() {
  while (!FItems.empty())
    FItems.back()->Free();
}

Integer TOrvaneFieldDefs::Size() const {
  Integer size = 0;
  for (const TOrvaneFieldDef* def : FItems)
    size += def->FSize;
  return size;
}

Integer TOrvaneFieldDefs::IndexOf(const String& Name) const {
  for (Integer i = 0; i < GetCount(); ++i)
    if (AnsiSameText(FItems[i]->FName, Name))
      return i;
  return -1;
}

TOrvaneFieldDef* TOrvaneFieldDefs::FieldByName(const String& FieldName) const {
  return GetItem(IndexOf(FieldName));
}

bool TOrvaneFieldDefs::AnyBlob() const {
  return std::any_of(FItems.begin(), FItems.end(),
                     [](const TOrvaneFieldDef* def) { return IsLongKind(def->DataType()); });
}

void TOrvaneVariableDefs::Destroy() {
  Clear();
  inherited::Destroy();
}

void TOrvaneVariableDefs::Clear() {
  inherited::Clear();
  FreeMem(FBuffer);
  FBuffer = nullptr;
  FBufSize = 0;
  FIsBound = false;
}

void TOrvaneVariableDefs::ClearBuffer() {
  if (FBuffer)
    std::memset(FBuffer, 0, FBufSize);
}

void TOrvaneVariableDefs::SetBufSize(Integer Value) {
  FreeMem(FBuffer);
  FBuffer = static_cast<Byte*>(AllocMem(Value));
  FBufSize = Value;
}

} // namespace orv
