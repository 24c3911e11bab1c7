#pragma once
// Shared helpers of the dataset framework's tests.
#include "platform/rtl/Convert.h"
#include "tests/platform/db/MemDataSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dbtest {

inline std::string Utf8(const vcl::String& s) {
  return vcl::StringToUtf8(s);
}

// A dataset of columns ID (integer) and NAME (string of 20), with rows 1 .. count named
// "row 1" ... "row <count>".
inline vcl::Owned<TMemDataSet> NumberedDataSet(vcl::Integer count) {
  vcl::Owned<TMemDataSet> dataSet(TMemDataSet::Create(nullptr));
  dataSet->SetColumns({{u"ID", vcl::ftInteger}, {u"NAME", vcl::ftString, 20}});
  for (vcl::Integer i = 1; i <= count; ++i)
    dataSet->AddRow({i, vcl::String(u"row ") + vcl::IntToStr(i)});
  return dataSet;
}

// Records each event of the dataset in its trace under the event's name.
void TraceEvents(TMemDataSet* dataSet);

// Runs body and returns the message of the EDatabaseError it raises ("" when none).
template <class F>
std::string DatabaseErrorOf(F&& body) {
  try {
    body();
  } catch (const vcl::EDatabaseError& e) {
    return Utf8(e.Message());
  }
  return std::string();
}

} // namespace dbtest
