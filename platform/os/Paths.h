#pragma once
// File-path routines and file-system queries with this platform's delimiter "/".
#include "platform/rtl/String.h"

namespace vcl {

constexpr char16_t PathDelim = u'/';

// The folder part of a file name, up to and including the last "/"; empty when there is none.
String ExtractFilePath(const String& fileName);
// What follows the last "/".
String ExtractFileName(const String& fileName);
// The extension of the file-name part from its last ".", the dot included; empty when the
// file name has no dot.
String ExtractFileExt(const String& fileName);
// The text with "/" appended unless it already ends in one (an empty text becomes "/").
String IncludeTrailingPathDelimiter(const String& path);
// The name as an absolute path: a relative one is taken from the current folder; "." and ".."
// steps and repeated "/" are resolved in the text, without following links. A final "/" stays.
String ExpandFileName(const String& fileName);

// True for an existing file that is not a folder.
bool FileExists(const String& fileName);
bool DirectoryExists(const String& directory);
// Removes a file; false on failure, with the last error set.
bool DeleteFile(const String& fileName);
// Gives a file a new name; false on failure, with the last error set. An existing file of the
// new name is never replaced (EEXIST).
bool RenameFile(const String& oldName, const String& newName);
// The folder for temporary files ($TMPDIR, else "/tmp"), ending in "/".
String GetTempDir();

} // namespace vcl
