// The database names of the sessions on the screen's forms and data modules, and the session
// found for a name.
#include "base/OrvApp.h"
#include "platform/classes/Strings.h"
#include "platform/forms/Forms.h"

#include <gtest/gtest.h>

using namespace vcl;
using namespace orv;

namespace {

// The form or data module passed as owner frees the session, so the returned pointer is good only
// as long as that owner lives.
TOrvaneSession* AddSession(TComponent* owner, const String& database) {
  TOrvaneSession* session = TOrvaneSession::Create(owner);
  session->SetLoginDatabase(database);
  return session;
}

TEST(OrvApp, DatabaseNamesComeFromTheSessionsOfFormsAndDataModules) {
  Owned<TForm> form(TForm::CreateNew(nullptr));
  Owned<TForm> second(TForm::CreateNew(nullptr));
  Owned<TDataModule> module(TDataModule::CreateNew(nullptr));
  TOrvaneSession* sales = AddSession(form.get(), u"C:\\db\\Sales.db");
  // Three blanks count as no database, so the four sessions give only three names.
  AddSession(form.get(), u"   ");
  TOrvaneSession* archive = AddSession(second.get(), u"/srv/data/archive.db");
  TOrvaneSession* backup = AddSession(module.get(), u"D:\\backup\\sales.db");
  // A component that is not a session must be passed over by the search.
  TComponent::Create(module.get());

  Owned<TStringList> names(TStringList::Create());
  // An entry left from before must go: if the list were only added to, the count below would be 4.
  names->Add(u"stale");
  OrvGetDatabaseNames(names.get());
  ASSERT_EQ(names->Count(), 3) << "a blank database is left out";
  EXPECT_EQ(names->Strings(0), u"archive");
  EXPECT_EQ(names->Objects(0), archive);
  EXPECT_TRUE(SameText(names->Strings(1), u"sales") && SameText(names->Strings(2), u"sales"));
  EXPECT_EQ(names->Strings(1), u"sales") << "the duplicate met later stands first";
  EXPECT_EQ(names->Objects(1), backup);
  EXPECT_EQ(names->Objects(2), sales);

  EXPECT_EQ(OrvFindDatabase(u"SALES"), backup) << "the session met last";
  EXPECT_EQ(OrvFindDatabase(u"/elsewhere/Archive.DB"), archive) << "folder and extension go";
  EXPECT_EQ(OrvFindDatabase(u"inventory"), nullptr);
  EXPECT_EQ(OrvFindDatabase(u""), nullptr) << "a blank database cannot be found";

  // From here on backup points to a freed session and must not be used. The same name now leads to
  // the session that is left on the first form.
  module.reset();
  EXPECT_EQ(OrvFindDatabase(u"sales"), sales) << "a freed data module leaves the screen";
}

} // namespace
