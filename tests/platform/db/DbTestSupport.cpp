/*
 * Hangs a handler on each dataset event listed here that writes the event's name into the trace of
 * the same dataset, so tests can compare events and internal operations in one sequence.
 */
#include "tests/platform/db/DbTestSupport.h"

using namespace vcl;

namespace dbtest {

void TraceEvents(TMemDataSet* dataSet) {
  auto note = [dataSet](const char* name) {
    return [dataSet, name](TDataSet*) { dataSet->Note(name); };
  };
  dataSet->SetBeforeOpen(note("BeforeOpen"));
  dataSet->SetAfterOpen(note("AfterOpen"));
  dataSet->SetBeforeClose(note("BeforeClose"));
  dataSet->SetAfterClose(note("AfterClose"));
  dataSet->SetBeforeInsert(note("BeforeInsert"));
  dataSet->SetAfterInsert(note("AfterInsert"));
  dataSet->SetBeforeEdit(note("BeforeEdit"));
  dataSet->SetAfterEdit(note("AfterEdit"));
  dataSet->SetBeforePost(note("BeforePost"));
  dataSet->SetAfterPost(note("AfterPost"));
  dataSet->SetBeforeCancel(note("BeforeCancel"));
  dataSet->SetAfterCancel(note("AfterCancel"));
  dataSet->SetBeforeDelete(note("BeforeDelete"));
  dataSet->SetAfterDelete(note("AfterDelete"));
  dataSet->SetBeforeScroll(note("BeforeScroll"));
  dataSet->SetAfterScroll(note("AfterScroll"));
  dataSet->SetBeforeRefresh(note("BeforeRefresh"));
  dataSet->SetAfterRefresh(note("AfterRefresh"));
  // A test that sets its own OnNewRecord handler replaces this one and has to note the event
  // itself if it compares the trace.
  dataSet->SetOnNewRecord(note("OnNewRecord"));
}

} // namespace dbtest
