/*
 * Turns interface identifiers into text, raises the errors of the interface helpers and keeps the
 * count by which a TInterfacedObject deletes itself.
 */
#include "platform/rtl/Interfaces.h"

#include "platform/rtl/Exceptions.h"

namespace vcl {

void RaiseInvalidGUID(std::u16string_view text) {
  throw EConvertError(u"'" + String(text) + u"' is not a valid interface identifier");
}

String GUIDToString(const TGUID& guid) {
  static constexpr char16_t Digits[] = u"0123456789ABCDEF";
  String text;
  auto put = [&](UInt64 value, int digits) {
    // Goes from the highest digit down, so leading zeros stay: 0x2A in four digits gives 002A.
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
      text += Digits[(value >> shift) & 0xF];
  };
  text += u'{';
  put(guid.D1, 8);
  text += u'-';
  put(guid.D2, 4);
  text += u'-';
  put(guid.D3, 4);
  text += u'-';
  put(guid.D4[0], 2);
  put(guid.D4[1], 2);
  text += u'-';
  for (size_t i = 2; i < guid.D4.size(); ++i)
    put(guid.D4[i], 2);
  text += u'}';
  return text;
}

void RaiseIntfCastError() {
  throw EIntfCastError(u"Interface not supported");
}

void* TInterfacedObject::QueryInterface(const TGUID& iid) {
  if (iid == IInterface::IID)
    return Share(static_cast<IInterface*>(this));
  return nullptr;
}

Integer TInterfacedObject::_AddRef() {
  return ++FRefCount;
}

Integer TInterfacedObject::_Release() {
  // Kept in a local because FRefCount is gone once the object has deleted itself.
  Integer count = --FRefCount;
  if (count == 0)
    delete this;
  return count;
}

} // namespace vcl
