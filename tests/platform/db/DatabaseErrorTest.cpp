/*
 * Raises database errors through DatabaseError and DatabaseErrorFmt and checks that the
 * component's name, when it has one, stands in front of the message with a colon and a space.
 */
#include "platform/db/DatabaseError.h"
#include "platform/classes/Component.h"

#include <gtest/gtest.h>

using namespace vcl;

TEST(DatabaseErrorTest, MessageIsPrefixedByTheNameOfANamedComponent) {
  Owned<TComponent> named(TComponent::Create(nullptr));
  named->SetName(u"Query1");
  Owned<TComponent> unnamed(TComponent::Create(nullptr));
  struct Case {
    TComponent* component;
    const char16_t* message;
  } cases[] = {
      {nullptr, u"Dataset not in edit or insert mode"},
      {unnamed.get(), u"Dataset not in edit or insert mode"},
      {named.get(), u"Query1: Dataset not in edit or insert mode"},
  };
  for (const Case& c : cases) {
    try {
      DatabaseError(u"Dataset not in edit or insert mode", c.component);
      // ADD_FAILURE does not leave the test, so the remaining cases still run when one call
      // returns without raising.
      ADD_FAILURE() << "no exception";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(e.ClassName(), u"EDatabaseError");
    }
  }
}

TEST(DatabaseErrorTest, FormattedVariantFormatsBeforePrefixing) {
  Owned<TComponent> named(TComponent::Create(nullptr));
  named->SetName(u"Proc1");
  try {
    // The argument fills %s first, giving Field 'Amount', and the component's name goes in front
    // afterwards.
    DatabaseErrorFmt(u"Field '%s' is of unknown type", {u"Amount"}, named.get());
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_NE(dynamic_cast<const EDatabaseError*>(&e), nullptr);
    EXPECT_EQ(e.Message(), u"Proc1: Field 'Amount' is of unknown type");
  }
}
