#include "OrvBaseFakes.h"
#include "base/OrvBasDS.h"
#include "base/OrvBase.h"

#include <gtest/gtest.h>

using namespace vcl;
using namespace orv;

namespace {

// A separate descendant is needed so that a fall back to the base type would show in the class
// reference test.
ORV_DECLARE_EXCEPTION(ETestDriverException, EOrvaneException)
ORV_IMPLEMENT_EXCEPTION(ETestDriverException, EOrvaneException)

TEST(OrvBaseErrors, CheckErrorRaisesOnlyForNegativeCodes) {
  for (Integer code : {0, 100, 122})
    EXPECT_NO_THROW(OrvaneCheckError(u"warning", code)) << code;
  try {
    OrvaneCheckError(u"Error -1: broken", -1);
    FAIL() << "no exception";
  } catch (const EOrvaneDatasetError& e) {
    EXPECT_EQ(e.ErrorCode(), -1);
    EXPECT_EQ(e.Message(), u"Error -1: broken");
    // Handlers written for EDatabaseError must catch this exception too.
    EXPECT_TRUE(dynamic_cast<const EDatabaseError*>(&e));
  }
}

TEST(OrvBaseErrors, ExceptionIgnoresReservedAndRaisesThroughItsClassReference) {
  // The third argument must affect neither the code nor the text.
  const EOrvaneException withReserved(u"text", 5, 7);
  EXPECT_EQ(withReserved.ErrorCode(), 5);
  EXPECT_EQ(withReserved.Message(), u"text");

  // A descendant raised through its class reference keeps its type, as the driver's
  // exception raised through RaiseLastError must.
  const EOrvaneExceptionClass cls = ETestDriverException::StaticClass();
  EXPECT_EQ(cls->ClassName(), u"ETestDriverException");
  EXPECT_TRUE(cls->InheritsFrom(EOrvaneException::StaticClass()));
  EXPECT_FALSE(EOrvaneException::StaticClass()->InheritsFrom(cls));
  try {
    cls->Raise(u"Error -100: gone", -100);
    FAIL() << "no exception";
  } catch (const EOrvaneException& e) {
    EXPECT_EQ(e.ClassName(), u"ETestDriverException");
    EXPECT_EQ(e.ClassType(), cls);
    EXPECT_EQ(e.ErrorCode(), -100);
    // The clone is owned by the caller; raising it must throw the derived type, not a copy cut
    // down to the base.
    std::unique_ptr<Exception> copy(e.Clone());
    EXPECT_THROW(copy->Raise(), ETestDriverException);
  }
}

TEST(OrvBaseErrors, DummyProcRaisesWithoutTouchingASession) {
  Owned<basetest::TFakeSession> session(basetest::TFakeSession::Create());
  // This text is planted so that the check at the end can show the session was left alone.
  session->SetLastError(u"earlier");
  int (*entry)(int) = OrvDummyProcOf<int(int)>;
  try {
    entry(1);
    FAIL() << "no exception";
  } catch (const EOrvaneException& e) {
    EXPECT_EQ(e.ErrorCode(), 0);
    EXPECT_EQ(e.Message(),
              u"Function not supported by this version of the Database Interface library");
  }
  EXPECT_EQ(session->LastError(), u"earlier");
  EXPECT_THROW(OrvDummyProc(), EOrvaneException);
  EXPECT_EQ(OrvDummyProcNoExcept(), 0);
}

TEST(OrvBaseErrors, ApplicationHandleExceptionUsesTheHookWhenInstalled) {
  // The hook outlives a single test, so stop here if one is still installed.
  ASSERT_FALSE(ApplicationHandleException());
  EXPECT_NO_THROW(OrvApplicationHandleException(nullptr));

  TObject* sender = nullptr;
  String reported;
  SetApplicationHandleException([&](TObject* s) {
    sender = s;
    try {
      // This works only while the exception is being handled, which is why the hook is called from
      // inside a catch block below.
      std::rethrow_exception(std::current_exception());
    } catch (const Exception& e) {
      reported = e.Message();
    }
  });
  Owned<basetest::TFakeSession> session(basetest::TFakeSession::Create());
  try {
    throw EOrvaneException(u"lost", 0);
  } catch (...) {
    OrvApplicationHandleException(session.get());
  }
  // The hook refers to locals of this test and must be removed before they go out of scope.
  SetApplicationHandleException(nullptr);
  EXPECT_EQ(sender, session.get());
  EXPECT_EQ(reported, u"lost");
}

TEST(OrvBaseErrors, LibraryWideDefinitions) {
  EXPECT_EQ(VarType(OrvEmptyParam), varNull);
  EXPECT_EQ(String(szOrvaneVersion), u"1.98l");
  EXPECT_EQ(String(szOrvaneLibraryName), u"Orvane");
  EXPECT_EQ(String(szOrvaneLibraryShortName), u"ORV");
  EXPECT_STREQ(szOrvaneLibraryShortAnsiName, "ORV");
  EXPECT_EQ(ORV_ERR_FIELD_NOT_FOUND.Id, 65504);
  EXPECT_EQ(Format(LoadResString(ORV_ERR_FIELD_NOT_FOUND), {u"Name"}), u"Field \"Name\" not found");
  EXPECT_EQ(Format(LoadResString(SOrvNoParameterType), {u"p1"}),
            u"No parameter type for parameter 'p1'");
}

} // namespace
