#pragma once
// What the dataset tests share: a fixture with a fake dataset over twenty rows, a grid-like
// data link, an application exception hook that collects messages, and error readers.
#include "OrvBaseFakeCursor.h"

#include "platform/db/DB.h"
#include "platform/rtl/Convert.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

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

// A data link as a grid has it: a window of rows over a data source of the dataset.
class TGrid {
public:
  TGrid(vcl::TDataSet* dataSet, vcl::Integer rows)
      : FSource(vcl::TDataSource::Create(nullptr)), FLink(vcl::TDataLink::Create()) {
    FSource->SetDataSet(dataSet);
    FLink->SetBufferCount(rows);
    FLink->SetDataSource(FSource.get());
  }

  // The field's integer in every row of the window, top first.
  std::vector<vcl::Integer> Shown(vcl::TField* field) {
    std::vector<vcl::Integer> values;
    const vcl::Integer active = FLink->ActiveRecord();
    for (vcl::Integer i = 0; i < FLink->RecordCount(); ++i) {
      FLink->SetActiveRecord(i);
      values.push_back(field->AsInteger());
    }
    FLink->SetActiveRecord(active);
    return values;
  }

private:
  vcl::Owned<vcl::TDataSource> FSource;
  vcl::Owned<vcl::TDataLink> FLink;
};

// Collects the messages of the exceptions handed to the application's exception hook.
class TExceptionCatcher {
public:
  TExceptionCatcher() : FSaved(vcl::ApplicationHandleException()) {
    vcl::SetApplicationHandleException([this](vcl::TObject*) {
      try {
        throw;
      } catch (const vcl::Exception& e) {
        Messages.push_back(e.Message());
      }
    });
  }
  ~TExceptionCatcher() { vcl::SetApplicationHandleException(FSaved); }
  TExceptionCatcher(const TExceptionCatcher&) = delete;
  TExceptionCatcher& operator=(const TExceptionCatcher&) = delete;

  std::vector<vcl::String> Messages;

private:
  vcl::TExceptionHook FSaved;
};

// The message of the EDatabaseError the action raises.
inline vcl::String DatabaseErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const vcl::EDatabaseError& e) {
    return e.Message();
  }
  return u"no EDatabaseError";
}

// The code of the EOrvaneDatasetError the action raises; 1 when it raises none.
inline vcl::Integer DatasetErrorCodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const orv::EOrvaneDatasetError& e) {
    return e.ErrorCode();
  }
  return 1;
}

} // namespace basetest
