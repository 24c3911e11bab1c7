/*
 * Checks GUID text conversion, queries for interfaces by identifier, and the lifetime of
 * reference-counted objects held by InterfacePtr and Variant. Two small classes serve as subjects,
 * one offering IByteArrayValue and one without it. Both raise a shared counter in the constructor
 * and lower it in the destructor, which shows when the last reference goes.
 */
#include "tests/platform/variant/Printing.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Interfaces.h"

#include <gtest/gtest.h>

using namespace vcl;

namespace {

// Counts the objects alive, so that the tests see when the last reference frees one.
int alive = 0;

class TPlainObject : public TInterfacedObject {
public:
  TPlainObject() { ++alive; }

protected:
  // Protected, so that outside code cannot delete the object or put it on the stack; it ends
  // through its reference count.
  ~TPlainObject() override { --alive; }
};

// Answers queries for IByteArrayValue itself and passes the rest to its base. The caller reads the
// untyped result as the interface asked for, so the pointer must address that base part of the
// object.
class TBytesObject : public TInterfacedObject, public IByteArrayValue {
public:
  explicit TBytesObject(TBytes bytes) : FBytes(std::move(bytes)) { ++alive; }

  void* QueryInterface(const TGUID& iid) override {
    if (iid == IByteArrayValue::IID)
      return Share<IByteArrayValue>(this);
    return TInterfacedObject::QueryInterface(iid);
  }
  TBytes GetBytes() override { return FBytes; }

protected:
  ~TBytesObject() override { --alive; }

private:
  TBytes FBytes;
};

TEST(InterfaceTest, GuidTextReadsAndWritesBack) {
  // As a constexpr value the text is parsed by the compiler, which lets the static assertions
  // check each field.
  constexpr TGUID guid = StringToGUID(u"{7E69E6E7-E1DA-4DCC-8ED1-D91A7BC3E5CB}");
  static_assert(guid == IByteArrayValue::IID);
  static_assert(guid.D1 == 0x7E69E6E7 && guid.D2 == 0xE1DA && guid.D3 == 0x4DCC);
  static_assert(guid.D4[0] == 0x8E && guid.D4[1] == 0xD1 && guid.D4[7] == 0xCB);
  EXPECT_EQ(GUIDToString(guid), u"{7E69E6E7-E1DA-4DCC-8ED1-D91A7BC3E5CB}");
  EXPECT_EQ(StringToGUID(u"{7e69e6e7-e1da-4dcc-8ed1-d91a7bc3e5cb}"), guid);

  // In turn: empty, without braces, one digit short, a plus in place of a hyphen, and a G that is
  // no hexadecimal digit.
  for (const char16_t* bad :
       {u"", u"7E69E6E7-E1DA-4DCC-8ED1-D91A7BC3E5CB", u"{7E69E6E7-E1DA-4DCC-8ED1-D91A7BC3E5C}",
        u"{7E69E6E7-E1DA-4DCC-8ED1+D91A7BC3E5CB}", u"{7E69E6E7-E1DA-4DCC-8ED1-D91A7BC3E5CG}"})
    EXPECT_THROW(StringToGUID(bad), EConvertError) << StringToUtf8(bad);
}

TEST(InterfaceTest, QueryByIdentifier) {
  InterfacePtr<IInterface> bytes(new TBytesObject({1, 2}));
  InterfacePtr<IInterface> plain(new TPlainObject);

  InterfacePtr<IByteArrayValue> found = Supports<IByteArrayValue>(bytes.Get());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetBytes(), (TBytes{1, 2}));
  EXPECT_TRUE(found == bytes);
  EXPECT_TRUE(Supports<IInterface>(plain.Get()) == plain);

  EXPECT_FALSE(Supports<IByteArrayValue>(plain.Get()));
  EXPECT_FALSE(Supports<IByteArrayValue>(nullptr));
  try {
    // Where Supports returns an empty pointer, InterfaceCast raises an exception.
    InterfaceCast<IByteArrayValue>(plain.Get());
    FAIL() << "no error";
  } catch (const EIntfCastError& e) {
    EXPECT_EQ(e.Message(), u"Interface not supported");
  }
}

TEST(InterfaceTest, ReferencesKeepTheObjectAlive) {
  // Other tests change the counter too, so the counting starts from zero here.
  alive = 0;
  {
    Variant v = Variant::FromInterface(InterfacePtr<IInterface>(new TBytesObject({})));
    EXPECT_EQ(alive, 1);
    Variant copy = v;
    v.Clear();
    EXPECT_EQ(alive, 1);
    EXPECT_TRUE(copy.AsInterface());
    {
      InterfacePtr<IByteArrayValue> held = Supports<IByteArrayValue>(copy.AsInterface().Get());
      // Overwriting the variant drops its reference; the object now lives through held alone and
      // goes when the inner block ends.
      copy = 0;
      EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
  }
  EXPECT_EQ(alive, 0);
}

TEST(InterfaceTest, VariantHoldingAnInterface) {
  InterfacePtr<IInterface> object(new TBytesObject({65, 66}));
  Variant v = Variant::FromInterface(object);
  EXPECT_EQ(v.VarType(), varUnknown);
  EXPECT_TRUE(v.AsInterface() == object);
  EXPECT_EQ(v.AsBytes(), (TBytes{65, 66}));
  EXPECT_EQ(v, Variant::FromInterface(object));
  // Equality means the same object: a second one with equal bytes still differs.
  EXPECT_NE(v, Variant::FromInterface(InterfacePtr<IInterface>(new TBytesObject({65, 66}))));

  Variant plain = Variant::FromInterface(InterfacePtr<IInterface>(new TPlainObject));
  EXPECT_THROW(plain.AsBytes(), EIntfCastError);
  // An empty interface fails in the same way as an object that lacks IByteArrayValue.
  EXPECT_THROW(Variant::FromInterface(nullptr).AsBytes(), EIntfCastError);
  EXPECT_FALSE(Unassigned().AsInterface());
  EXPECT_THROW(Variant(1).AsInterface(), EVariantTypeCastError);
}

} // namespace
