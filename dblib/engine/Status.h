#pragma once
// The one table of status codes the library sets, with their SQL states and messages, and
// the error that carries a code through the engine up to the communication area.
#include "dblib/client/SqlRecords.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace dblib {

enum StatusCode : int32_t {
  kOk = 0,
  kRowNotFound = 100,
  kMoreData = 101,
  kNoResultSet = 105,
  kNeedsQuotes = 200,
  kLockTimeout = -1040,
  kEngineRunning = -96,
  kBadConnectionString = -1001,
  kBadStartLine = -1002,
  kDatabaseNameInUse = -77,
  kCannotStartDatabase = -82,
  kDatabaseNotFound = -83,
  kNilArgument = -1003,
  kAreaTooSmall = -1004,
  kEngineNotFound = -100,
  kNotConnected = -101,
  kLoginRefused = -103,
  kItemExists = -1010,
  kPermissionDenied = -1011,
  kSyntaxError = -1012,
  kUserNotFound = -1013,
  kTableNotFound = -1014,
  kColumnNotFound = -1015,
  kNotNull = -1022,
  kForeignKey = -1021,
  kNotUnique = -1020,
  kCheckFailed = -1023,
  kBadOption = -1030,
  kBadOptionValue = -1031,
  kConnectionNotFound = -1005,
  kBusyConnection = -1041,
  kCancelled = -299,
  kGeneralError = -1050,
  kBadDatabaseFile = -1051,
  kDiskFull = -1052,
  kConnectionEnded = -308,
  kUtilityOnly = -1060,
  kNotInUtility = -1061,
  kDatabaseFileExists = -1062,
  kDatabaseRunning = -1063,
  kHostVariablesNotAllowed = -1064,
  kBadCharset = -1065,
  kBadArgument = -1066,
  kOutOfMemory = -1053,
  kFileInUse = -816,
};

struct StatusEntry {
  int32_t code;
  const char* state;
  const char* message; // "%1" stands for the call's detail text
};

// The entry of a code; codes outside the table render as a general error.
const StatusEntry& LookupStatus(int32_t code);
std::string RenderStatus(int32_t code, const std::string& detail);

// Thrown inside the engine; the entry points turn it into the status of the area.
class SqlError : public std::runtime_error {
public:
  SqlError(int32_t code, std::string detail = {});
  int32_t Code() const { return FCode; }
  const std::string& Detail() const { return FDetail; }

private:
  int32_t FCode;
  std::string FDetail;
};

// Writes a complete status: code, detail (cut to fit sqlerrmc), sqlerrd[2], SQL state.
void WriteStatus(Tsqlca* sqlca, int32_t code, const std::string& detail = {}, int32_t rows = 0);

} // namespace dblib
