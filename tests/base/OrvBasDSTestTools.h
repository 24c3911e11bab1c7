#pragma once
// Tools of the dataset tests that need no fake driver, shared with the driver's tests: the
// conversion of one column between a row image and the framework's field buffer, a grid-like
// data link, an application exception hook that collects messages, and error readers.
#include "base/OrvBasDS.h"

#include "platform/db/DB.h"
#include "platform/rtl/DateTime.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace basetest {

// How a test driver keeps a date-time value in its row image.
struct TStampFormat {
  std::function<vcl::TDateTime(const vcl::Byte* place)> Read;
  std::function<void(vcl::Byte* place, vcl::TDateTime value, bool withDate)> Write;
};

// One column of a row image to the framework's native field buffer, in the formats the test
// drivers share: 8-bit and UTF-8 text with a terminating zero, numbers as they are, a Boolean
// byte, bytes behind a 16-bit length; date-time values as the driver keeps them.
inline void ColumnToField(const orv::TOrvaneFieldDef* def, const vcl::Byte* recBuf, void* fieldBuf,
                          const TStampFormat& stamps) {
  const vcl::Integer size = def->Size();
  auto* field = static_cast<vcl::Byte*>(fieldBuf);
  switch (def->DataType()) {
  case orv::otString:
  case orv::otInteger:
  case orv::otInt64:
  case orv::otFloat:
  case orv::otCurrency:
    std::memcpy(field, recBuf, size);
    return;
  case orv::otDate:
  case orv::otTime:
  case orv::otDateTime: {
    const vcl::TTimeStamp stamp = vcl::DateTimeToTimeStamp(stamps.Read(recBuf));
    if (def->DataType() == orv::otDate)
      vcl::WriteValue(field, stamp.Date);
    else if (def->DataType() == orv::otTime)
      vcl::WriteValue(field, stamp.Time);
    else
      vcl::WriteValue(field, vcl::TimeStampToMSecs(stamp));
    return;
  }
  case orv::otBoolean:
    vcl::WriteValue<uint16_t>(field, recBuf[0] != 0);
    return;
  case orv::otBinary:
    std::memcpy(field, recBuf + 2, size - 2);
    return;
  case orv::otWideString: {
    const char* text = reinterpret_cast<const char*>(recBuf);
    vcl::String wide = vcl::Utf8ToString(std::string_view(text, strnlen(text, size)));
    wide.resize(std::min<size_t>(wide.size(), def->DisplayLen()));
    std::memcpy(field, wide.c_str(), (wide.size() + 1) * 2);
    return;
  }
  default:
    return;
  }
}

// The reverse of ColumnToField.
inline void FieldToColumn(const orv::TOrvaneFieldDef* def, vcl::Byte* recBuf, const void* fieldBuf,
                          const TStampFormat& stamps) {
  const vcl::Integer size = def->Size();
  const auto* field = static_cast<const vcl::Byte*>(fieldBuf);
  switch (def->DataType()) {
  case orv::otString:
    std::memcpy(recBuf, field, size - 1);
    return;
  case orv::otInteger:
  case orv::otInt64:
  case orv::otFloat:
  case orv::otCurrency:
    std::memcpy(recBuf, field, size);
    return;
  case orv::otDate:
    stamps.Write(recBuf, vcl::TimeStampToDateTime({0, vcl::ReadValue<vcl::Integer>(field)}), true);
    return;
  case orv::otTime:
    stamps.Write(recBuf,
                 vcl::TimeStampToDateTime({vcl::ReadValue<vcl::Integer>(field), vcl::DateDelta}),
                 false);
    return;
  case orv::otDateTime:
    stamps.Write(recBuf,
                 vcl::TimeStampToDateTime(vcl::MSecsToTimeStamp(vcl::ReadValue<double>(field))),
                 true);
    return;
  case orv::otBoolean:
    recBuf[0] = vcl::ReadValue<uint16_t>(field) != 0;
    return;
  case orv::otBinary:
    vcl::WriteValue<uint16_t>(recBuf, static_cast<uint16_t>(size - 2));
    std::memcpy(recBuf + 2, field, size - 2);
    return;
  case orv::otWideString: {
    const std::string text = vcl::StringToUtf8(reinterpret_cast<const char16_t*>(field));
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(recBuf, text.data(), n);
    recBuf[n] = 0;
    return;
  }
  default:
    return;
  }
}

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
