#pragma once
// The fixture of the dataset tests: a fake dataset over twenty rows.
#include "OrvBasDSTestTools.h"
#include "OrvBaseFakeCursor.h"

#include "platform/rtl/Convert.h"

#include <gtest/gtest.h>

namespace basetest {

// A dataset on a session of the fixture library over the rows (n, "row n") for n = 1 .. 20.
class DatasetTest : public ::testing::Test {
protected:
  DatasetTest() : session(FixtureSession()), ds(TFakeDataset::Create()) {
    ds->SetSession(session.get());
    Cursor()->Columns = {{u"n", orv::otInteger, 4}, {u"name", orv::otString, 11}};
    for (vcl::Integer i = 1; i <= 20; ++i)
      Cursor()->Rows.push_back({i, u"row " + vcl::IntToStr(i)});
    ds->SetSQL(u"select n, name from t");
  }

  TFakeSQL* Cursor() const { return ds->Cursor(); }

  vcl::Owned<TFakeSession> session;
  vcl::Owned<TFakeDataset> ds;
};

} // namespace basetest
