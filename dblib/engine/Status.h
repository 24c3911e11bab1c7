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
  kLockTimeout = -210,
  kEngineRunning = -96,
  kBadConnectionString = -95,
  kBadStartLine = -81,
  kDatabaseNameInUse = -77,
  kCannotStartDatabase = -82,
  kDatabaseNotFound = -83,
  kNilArgument = -90,
  kAreaTooSmall = -91,
  kEngineNotFound = -100,
  kNotConnected = -101,
  kLoginRefused = -103,
  kItemExists = -110,
  kPermissionDenied = -121,
  kSyntaxError = -131,
  kUserNotFound = -140,
  kTableNotFound = -141,
  kColumnNotFound = -143,
  kNotNull = -195,
  kForeignKey = -194,
  kNotUnique = -193,
  kCheckFailed = -209,
  kBadOption = -200,
  kBadOptionValue = -201,
  kConnectionNotFound = -108,
  kBusyConnection = -298,
  kCancelled = -299,
  kGeneralError = -300,
  kBadDatabaseFile = -301,
  kDiskFull = -304,
  kConnectionEnded = -308,
  kUtilityOnly = -320,
  kNotInUtility = -321,
  kDatabaseFileExists = -322,
  kDatabaseRunning = -323,
  kHostVariablesNotAllowed = -324,
  kBadCharset = -325,
  kBadArgument = -326,
  kOutOfMemory = -78,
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
