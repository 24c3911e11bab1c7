// The session's backup: the database's files and its transaction log copied page by page
// through db_backup into a local folder, with the server's log renamed or restarted.
#include "sqlanywhere/OrvAsa.h"

#include "base/OrvUtil.h"
#include "platform/classes/Streams.h"
#include "platform/os/Event.h"
#include "platform/os/Paths.h"

#include <algorithm>
#include <cstring>

using namespace vcl;

namespace orv {

#define ORV_RESOURCE_STRING(Ident, Id, Text) const TResStringRec Ident = {Id, #Ident, Text};

ORV_RESOURCE_STRING(ORVASA_ERR_BACKUP_WRITE, 65520, u"Not able to backup to the selected media.")
ORV_RESOURCE_STRING(ORVASA_ERR_BACKUP_ABORTED, 65521, u"User aborted backup operation.")
ORV_RESOURCE_STRING(ORVASA_ERR_BACKUP_RENAMELOG, 65522, u"Unable to rename local transaction log.")
ORV_RESOURCE_STRING(ORVASA_ERR_BACKUP_PAGE, 65487,
                    u"The server's backup page does not fit the page buffer.")

namespace {

constexpr int BackupStart = 1;
constexpr int BackupOpenFile = 2;
constexpr int BackupReadPage = 3;
constexpr int BackupCloseFile = 4;
constexpr int BackupEnd = 5;
constexpr int BackupReadLogPage = 6;
constexpr Integer BackupLogFile = -2;
constexpr Integer BackupLastDatabaseFile = 12;
// The page buffer's length is a 16-bit value.
constexpr Integer MostBackupPage = 32765;
// Other connections' uncommitted work holds the log's last page: read again after a pause, a
// bounded number of times.
constexpr int32_t BackupLogBusy = -242;
constexpr Integer BackupBusyRepeats = 60;
constexpr Cardinal BackupBusyPause = 1000;
constexpr int32_t BackupNoSuchFile = 100;

// The text of sqlerrmc within its length, never beyond the field.
String ServerText(const Tsqlca* Area) {
  const int16_t length = Area->sqlerrml;
  const auto most = static_cast<size_t>(std::clamp<int16_t>(length, 0, 70));
  return AnsiToString(std::string_view(Area->sqlerrmc, strnlen(Area->sqlerrmc, most)));
}

// The file-name part of a server's file name, trimmed.
String FileNamePart(const String& ServerName) {
  return Trim(ExtractFileName(OrvReplaceChar(u"\\", u"/", Trim(ServerName))));
}

bool IsLogOnly(TBackupType Type) {
  return Type == btRenameLog || Type == btRenameLocalLog || Type == btRestartLog;
}

} // namespace

bool TAsaSession::BackupFailed(const TResStringRec& Message) {
  const String text = LoadResString(Message);
  if (FWantExceptions)
    RaiseLastError(EOrvaneException::StaticClass(), text, 0);
  FLastErrorCode = 0;
  SetLastError(text);
  return false;
}

bool TAsaSession::Backup(const String& AFilePath, TBackupType ABackupType) {
  InternalNeedLibrary();
  String path = OrvReplaceChar(u"\\", u"/", AFilePath);
  if (!path.empty() && path.back() != u'/')
    path += u'/';
  db_backup(sqlcaptr, BackupStart, 0, 0, nullptr);
  if (!Check(nullptr, 0, 0, FWantExceptions))
    return false;
  const Integer pageSize = sqlcaptr->sqlerrd[2];
  FBackupPath = path;
  FBackupType = ABackupType;
  FBackupLocalNames.clear();
  // The area and the buffer are freed and the backup ended, also when a step raises.
  struct TEndBackup {
    TAsaSession& session;
    ~TEndBackup() {
      if (session.FBackupSqlda)
        session.free_sqlda(session.FBackupSqlda);
      session.FBackupSqlda = nullptr;
      session.FBackupBuffer.clear();
      session.db_backup(session.sqlcaptr, BackupEnd, 0, 0, nullptr);
    }
  } end{*this};
  if (pageSize <= 0 || pageSize > MostBackupPage)
    return BackupFailed(ORVASA_ERR_BACKUP_PAGE);
  FBackupBuffer.assign(static_cast<size_t>(pageSize) + 2, 0);
  FBackupSqlda = alloc_sqlda(1);
  FBackupSqlda->sqld = 1;
  FBackupSqlda->sqlvar[0].sqltype = 524;
  FBackupSqlda->sqlvar[0].sqllen = static_cast<int16_t>(pageSize + 2);
  FBackupSqlda->sqlvar[0].sqldata = FBackupBuffer.data();

  if (IsLogOnly(ABackupType))
    return BackupOneFile(BackupLogFile);
  Integer copied = 0;
  for (Integer file = 0; file <= BackupLastDatabaseFile; ++file) {
    if (BackupOneFile(file)) {
      ++copied;
      continue;
    }
    // Only a file the database lacks ends the sequence quietly.
    if (!FBackupFileAbsent)
      return false;
    break;
  }
  if (copied == 0)
    return false;
  for (Integer file : {Integer{-1}, BackupLogFile})
    if (!BackupOneFile(file) && !FBackupFileAbsent)
      return false;
  return true;
}

bool TAsaSession::BackupOneFile(Integer FileNumber) {
  FBackupFileAbsent = false;
  db_backup(sqlcaptr, BackupOpenFile, FileNumber, 0, nullptr);
  // A file the database lacks is a warning, recorded as the last error; it raises nothing.
  const bool opened = Check(nullptr, 0, 0, FWantExceptions);
  FBackupFileAbsent = sqlcaptr->sqlcode == BackupNoSuchFile;
  if (!opened)
    return false;
  struct TCloseFile {
    TAsaSession& session;
    Integer file;
    ~TCloseFile() { session.db_backup(session.sqlcaptr, BackupCloseFile, file, 0, nullptr); }
  } close{*this, FileNumber};

  const Integer pages = sqlcaptr->sqlerrd[2];
  const String name = FileNamePart(ServerText(sqlcaptr));
  const String localName = FBackupPath + name;
  const bool isLog = FileNumber == BackupLogFile;
  const int readOp = isLog && FBackupType != btFull ? BackupReadLogPage : BackupReadPage;
  Owned<TFileStream> local;
  if (FBackupType != btRenameLog && FBackupType != btRestartLog) {
    // One local file per server file: a name the server repeats would replace an earlier copy.
    if (name.empty() || name == u"." || name == u".." ||
        std::find(FBackupLocalNames.begin(), FBackupLocalNames.end(), localName) !=
            FBackupLocalNames.end())
      return BackupFailed(ORVASA_ERR_BACKUP_WRITE);
    local.reset(TFileStream::Create(localName, fmCreate | fmShareExclusive, 0600));
    FBackupLocalNames.push_back(localName);
  }
  const Integer room = FBackupSqlda->sqlvar[0].sqllen - 2;
  String renamed;
  for (Integer page = 0; page < pages; ++page) {
    db_backup(sqlcaptr, readOp, FileNumber, page, FBackupSqlda);
    for (Integer repeat = 0; sqlcaptr->sqlcode == BackupLogBusy && repeat < BackupBusyRepeats;
         ++repeat) {
      Sleep(BackupBusyPause);
      db_backup(sqlcaptr, readOp, FileNumber, page, FBackupSqlda);
    }
    if (!Check(nullptr, 0, 0, FWantExceptions))
      return false;
    // The renamed log's name, before a handler's calls can change the area.
    if (readOp == BackupReadLogPage && page == pages - 1)
      renamed = ServerText(sqlcaptr);
    uint16_t length;
    std::memcpy(&length, FBackupBuffer.data(), 2);
    if (length > room)
      return BackupFailed(ORVASA_ERR_BACKUP_PAGE);
    if (local && local->Write(FBackupBuffer.data() + 2, length) != length)
      return BackupFailed(ORVASA_ERR_BACKUP_WRITE);
    if (FOnBackup) {
      bool abortBackup = false;
      FOnBackup(this, localName, page + 1, pages, abortBackup);
      if (abortBackup)
        return BackupFailed(ORVASA_ERR_BACKUP_ABORTED);
    }
  }
  if (local) {
    // A copy counts once it is on the disk.
    const bool durable = local->Flush();
    local.reset();
    if (!durable)
      return BackupFailed(ORVASA_ERR_BACKUP_WRITE);
  }
  if (!isLog)
    return true;
  switch (FBackupType) {
  case btFullRestartLog:
  case btRestartLog: {
    AnsiString text = StringToAnsi(renamed);
    db_delete_file(sqlcaptr, text.data());
    return Check(nullptr, 0, 0, FWantExceptions);
  }
  case btFullRenameLocalLog:
  case btRenameLocalLog: {
    const String target = FileNamePart(renamed);
    if (target.empty() || target == u"." || target == u".." ||
        !RenameFile(localName, FBackupPath + target))
      return BackupFailed(ORVASA_ERR_BACKUP_RENAMELOG);
    return true;
  }
  default:
    return true;
  }
}

} // namespace orv
