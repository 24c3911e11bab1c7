#pragma once
// Interface identifiers and reference-counted interfaces.
//
// An interface is an abstract class that derives virtually from IInterface, so that an object
// implementing several of them has one reference count. QueryInterface gives the object as
// the interface with a given identifier; InterfacePtr holds a counted reference.
#include "platform/rtl/String.h"

#include <array>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <string_view>
#include <utility>

namespace vcl {

// A 128-bit interface identifier, written "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
struct TGUID {
  Cardinal D1 = 0;
  Word D2 = 0;
  Word D3 = 0;
  std::array<Byte, 8> D4{};

  friend constexpr bool operator==(const TGUID&, const TGUID&) = default;
};

// Raises EConvertError for a text that is not an interface identifier.
[[noreturn]] void RaiseInvalidGUID(std::u16string_view text);

// Reads the braced text form, hex digits in either case; usable in constant expressions.
constexpr TGUID StringToGUID(std::u16string_view text) {
  auto hex = [&](size_t pos, size_t digits) -> UInt64 {
    UInt64 value = 0;
    for (size_t i = pos; i < pos + digits; ++i) {
      char16_t c = text[i];
      int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                  : c >= u'A' && c <= u'F' ? c - u'A' + 10
                  : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                           : -1;
      if (digit < 0)
        RaiseInvalidGUID(text);
      value = value * 16 + static_cast<UInt64>(digit);
    }
    return value;
  };
  if (text.size() != 38 || text[0] != u'{' || text[9] != u'-' || text[14] != u'-' ||
      text[19] != u'-' || text[24] != u'-' || text[37] != u'}')
    RaiseInvalidGUID(text);
  TGUID guid;
  guid.D1 = static_cast<Cardinal>(hex(1, 8));
  guid.D2 = static_cast<Word>(hex(10, 4));
  guid.D3 = static_cast<Word>(hex(15, 4));
  guid.D4[0] = static_cast<Byte>(hex(20, 2));
  guid.D4[1] = static_cast<Byte>(hex(22, 2));
  for (size_t i = 0; i < 6; ++i)
    guid.D4[2 + i] = static_cast<Byte>(hex(25 + 2 * i, 2));
  return guid;
}

// The braced text form with upper-case digits.
String GUIDToString(const TGUID& guid);

class IInterface {
public:
  static constexpr TGUID IID = StringToGUID(u"{323F885C-CBDF-4CE0-9293-1A234F7DF6AB}");

  // The object as the interface `iid` (a pointer to that interface type, with a reference
  // added), or nullptr when the object does not support it.
  virtual void* QueryInterface(const TGUID& iid) = 0;
  virtual Integer _AddRef() = 0;
  virtual Integer _Release() = 0;

protected:
  virtual ~IInterface() = default;
};

// A counted reference to an interface of type T.
template <class T>
class InterfacePtr {
public:
  InterfacePtr() = default;
  InterfacePtr(std::nullptr_t) {}
  // Adds a reference to the object.
  explicit InterfacePtr(T* intf) : FIntf(intf) {
    if (FIntf)
      FIntf->_AddRef();
  }
  // Takes over a reference that the caller already holds (the result of QueryInterface).
  static InterfacePtr Adopt(T* intf) {
    InterfacePtr result;
    result.FIntf = intf;
    return result;
  }
  InterfacePtr(const InterfacePtr& other) : InterfacePtr(other.FIntf) {}
  InterfacePtr(InterfacePtr&& other) noexcept : FIntf(std::exchange(other.FIntf, nullptr)) {}
  template <class U>
  requires std::convertible_to<U*, T*> InterfacePtr(const InterfacePtr<U>& other)
      : InterfacePtr(other.Get()) {}
  InterfacePtr& operator=(InterfacePtr other) noexcept {
    std::swap(FIntf, other.FIntf);
    return *this;
  }
  ~InterfacePtr() {
    if (FIntf)
      FIntf->_Release();
  }

  T* Get() const { return FIntf; }
  T* operator->() const { return FIntf; }
  T& operator*() const { return *FIntf; }
  explicit operator bool() const { return FIntf != nullptr; }

private:
  T* FIntf = nullptr;
};

// Two references to the same object compare equal through their IInterface pointers.
template <class T, class U>
bool operator==(const InterfacePtr<T>& a, const InterfacePtr<U>& b) {
  const IInterface* x = a.Get();
  const IInterface* y = b.Get();
  return x == y;
}

// The object as interface T, or an empty reference when it does not support T.
template <class T>
InterfacePtr<T> Supports(IInterface* intf) {
  if (!intf)
    return {};
  return InterfacePtr<T>::Adopt(static_cast<T*>(intf->QueryInterface(T::IID)));
}

[[noreturn]] void RaiseIntfCastError();

// The object as interface T; raises EIntfCastError "Interface not supported" otherwise.
template <class T>
InterfacePtr<T> InterfaceCast(IInterface* intf) {
  InterfacePtr<T> result = Supports<T>(intf);
  if (!result)
    RaiseIntfCastError();
  return result;
}

// Implements the reference count (the object deletes itself when the last reference goes)
// and the query for IInterface. A descendant that implements further interfaces overrides
// QueryInterface, answers their identifiers with Share and passes others on.
class TInterfacedObject : public virtual IInterface {
public:
  void* QueryInterface(const TGUID& iid) override;
  Integer _AddRef() override;
  Integer _Release() override;
  Integer RefCount() const { return FRefCount.load(); }

protected:
  ~TInterfacedObject() override = default;

  template <class I>
  static void* Share(I* intf) {
    intf->_AddRef();
    return intf;
  }

private:
  std::atomic<Integer> FRefCount{0};
};

// A value that gives its content as bytes; a Variant holding one converts to a byte array
// through it.
class IByteArrayValue : public virtual IInterface {
public:
  static constexpr TGUID IID = StringToGUID(u"{7E69E6E7-E1DA-4DCC-8ED1-D91A7BC3E5CB}");

  virtual TBytes GetBytes() = 0;
};

} // namespace vcl
