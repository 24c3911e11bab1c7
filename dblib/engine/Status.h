#pragma once
// The one table of status codes the library sets, with their SQL states and messages, and
// the error that carries a code through the engine up to the communication area.
#include "dblib/client/SqlRecords.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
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
  kStatementNotFound = -1070,
  kCursorNotFound = -1071,
  kCursorNotOpen = -1072,
  kCursorAlreadyOpen = -1073,
  kNoCurrentRow = -1074,
  kNotAQuery = -1075,
  kNotSupported = -1076,
  kConversionError = -1077,
  kValueOutOfRange = -1078,
  kValueTooLong = -1079,
  kBadHostType = -1080,
  kVariableNotFound = -1081,
  kTooManyStatements = -1082,
  kNotEnoughHostVariables = -1083,
  kProcedureNotFound = -1084,
  kWrongType = -1085,
  kDivisionByZero = -1086,
  kNestingTooDeep = -1087,
  kTooManyRows = -1088,
  kWrongArgumentCount = -1089,
  kReadOnlyCursor = -1090,
  kNotUpdatable = -1091,
  kRowChanged = -1092,
  kRowDeleted = -1093,
  kTransactionOpen = -1120,
  kLogBusy = -242,
  kBadLogFile = -1110,
  kBackupRunning = -1111,
  kNoBackup = -1112,
};

struct StatusEntry {
  int32_t code;
  const char* state;
  const char* message; // "%1" stands for the call's detail text
};

// Every entry, in the table's order.
std::span<const StatusEntry> StatusTable();
// The entry of a code; codes outside the table render as a general error.
const StatusEntry& LookupStatus(int32_t code);
std::string RenderStatus(int32_t code, const std::string& detail);

// Thrown inside the engine; the entry points turn it into the status of the area. rows goes
// to sqlerrd[2] (rows delivered before an error, the direction of a fetch that found no row).
class SqlError : public std::runtime_error {
public:
  SqlError(int32_t code, std::string detail = {}, int64_t rows = 0);
  int32_t Code() const { return FCode; }
  const std::string& Detail() const { return FDetail; }
  int64_t Rows() const { return FRows; }

private:
  int32_t FCode;
  std::string FDetail;
  int64_t FRows;
};

// The status a call ends with, where it is no failure worth an exception (a fetch beyond the
// last row).
struct Outcome {
  int32_t code = kOk;
  std::string detail;
  int64_t rows = 0;
};

// The bytes of a detail that sqlerrmc holds before its terminating NUL.
constexpr size_t kSqlerrmcBytes = sizeof(Tsqlca::sqlerrmc) - 1;

// Writes a complete status: code, detail (cut to fit sqlerrmc), sqlerrd (rows in sqlerrd[2],
// the rest 0), SQL state.
void WriteStatus(Tsqlca* sqlca, int32_t code, const std::string& detail = {}, int32_t rows = 0);

// WriteStatus of kOk without a detail, in fixed-size stores and without the table's look-up:
// the status most calls end with.
inline void WriteOk(Tsqlca* sqlca, int32_t rows = 0) {
  sqlca->sqlcode = kOk;
  sqlca->sqlerrml = 0;
  std::memset(sqlca->sqlerrmc, 0, sizeof(sqlca->sqlerrmc));
  std::memset(sqlca->sqlerrd, 0, sizeof(sqlca->sqlerrd));
  sqlca->sqlerrd[2] = rows;
  std::memset(sqlca->sqlwarn, 0, sizeof(sqlca->sqlwarn));
  std::memcpy(sqlca->sqlstate, "00000", 6);
}

} // namespace dblib
