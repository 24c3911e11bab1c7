/*
 * Splits and completes path texts, and asks the file system about files through thin wrappers over
 * system calls. The text routines look only at the last delimiter or dot and need no existing
 * file. Names are converted to UTF-8 at each system call, and the calls that change files pass
 * errno on as the last error.
 */
#include "platform/os/Paths.h"

#include "platform/os/Library.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace vcl {

namespace {

// Follows symbolic links, so a link counts as what it points to and a dangling one as absent. Any
// failure of stat gives false and leaves mode alone.
bool StatMode(const String& name, mode_t& mode) {
  struct stat info {};
  if (stat(StringToUtf8(name).c_str(), &info) != 0)
    return false;
  mode = info.st_mode;
  return true;
}

} // namespace

String ExtractFilePath(const String& fileName) {
  const size_t delim = fileName.rfind(PathDelim);
  return delim == String::npos ? String() : fileName.substr(0, delim + 1);
}

String ExtractFileName(const String& fileName) {
  const size_t delim = fileName.rfind(PathDelim);
  return delim == String::npos ? fileName : fileName.substr(delim + 1);
}

String ExtractFileExt(const String& fileName) {
  // The folder part is cut off first, so the dot in "a.b/c" is not taken for an extension.
  const String name = ExtractFileName(fileName);
  const size_t dot = name.rfind(u'.');
  return dot == String::npos ? String() : name.substr(dot);
}

String IncludeTrailingPathDelimiter(const String& path) {
  if (!path.empty() && path.back() == PathDelim)
    return path;
  return path + PathDelim;
}

String ExpandFileName(const String& fileName) {
  std::filesystem::path path(StringToUtf8(fileName));
  // From "/a/b", "../x" becomes "/a/x", and an empty name gives "/a/b/".
  if (path.is_relative())
    path = std::filesystem::path(StringToUtf8(GetCurrentDir())) / path;
  return Utf8ToString(path.lexically_normal().string());
}

bool FileExists(const String& fileName) {
  mode_t mode = 0;
  return StatMode(fileName, mode) && !S_ISDIR(mode);
}

bool DirectoryExists(const String& directory) {
  mode_t mode = 0;
  return StatMode(directory, mode) && S_ISDIR(mode);
}

bool DeleteFile(const String& fileName) {
  if (unlink(StringToUtf8(fileName).c_str()) == 0)
    return true;
  SetLastError(static_cast<Cardinal>(errno));
  return false;
}

bool RenameFile(const String& oldName, const String& newName) {
  // The kernel checks for the new name and renames in one step, so no other process can create the
  // file in between.
  if (renameat2(AT_FDCWD, StringToUtf8(oldName).c_str(), AT_FDCWD, StringToUtf8(newName).c_str(),
                RENAME_NOREPLACE) == 0)
    return true;
  SetLastError(static_cast<Cardinal>(errno));
  return false;
}

String GetTempDir() {
  const char* dir = std::getenv("TMPDIR");
  return IncludeTrailingPathDelimiter(Utf8ToString(dir && *dir ? dir : "/tmp"));
}

} // namespace vcl
