#include "platform/os/Library.h"

#include "platform/os/Paths.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace vcl {

namespace {

thread_local Cardinal tLastError = 0;
// The loader's messages that belong to ERROR_LIBRARY_LOAD_FAILED and ERROR_SYMBOL_NOT_FOUND.
thread_local String tLoadFailure;
thread_local String tSymbolFailure;

TPosixLoaderServices gPosixServices;
std::atomic<TLoaderServices*> gServices{&gPosixServices};

String LoaderMessage() {
  const char* message = dlerror();
  return Utf8ToString(message ? message : "unknown loader error");
}

String ProgramFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? String() : Utf8ToString(program.parent_path().string());
}

// The folder of client builds that an installation places at ORV_SYSTEM_FOLDER relative to the
// folder of this library's file; none where no such folder exists, as in a build tree.
String InstalledClientFolder() {
#ifdef ORV_SYSTEM_FOLDER
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&InstalledClientFolder), &info) || !info.dli_fname)
    return String();
  std::error_code error;
  const std::filesystem::path library = std::filesystem::absolute(info.dli_fname, error);
  if (error)
    return String();
  const std::filesystem::path folder =
      (library.parent_path() / ORV_SYSTEM_FOLDER).lexically_normal();
  return std::filesystem::is_directory(folder, error) ? Utf8ToString(folder.string()) : String();
#else
  return String();
#endif
}

// The folders of a list separated by ":", relative ones taken from the current folder (and
// skipped when that is unknown); empty entries skipped.
void AppendFolders(std::vector<String>& folders, const char* list, const String& current) {
  if (!list)
    return;
  const String text = Utf8ToString(list);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u':', start);
    if (end == String::npos)
      end = text.size();
    const String folder = text.substr(start, end - start);
    if (!folder.empty() && folder.front() == PathDelim)
      folders.push_back(folder);
    else if (!folder.empty() && !current.empty())
      folders.push_back(IncludeTrailingPathDelimiter(current) + folder);
    start = end + 1;
  }
}

} // namespace

HMODULE TPosixLoaderServices::LoadLibrary(const String& fileName) {
  if (fileName.empty()) {
    // dlopen would give the running program itself for an empty name.
    SetLastError(ENOENT);
    return 0;
  }
  String target = fileName;
  if (fileName.find(PathDelim) == String::npos) {
    const String current = GetCurrentDir();
    const String local = IncludeTrailingPathDelimiter(current) + fileName;
    if (!current.empty() && FileExists(local))
      target = local;
  }
  dlerror();
  void* module = dlopen(StringToUtf8(target).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    tLoadFailure = LoaderMessage();
    SetLastError(ERROR_LIBRARY_LOAD_FAILED);
    return 0;
  }
  return reinterpret_cast<HMODULE>(module);
}

bool TPosixLoaderServices::FreeLibrary(HMODULE module) {
  if (module == 0) {
    SetLastError(EINVAL);
    return false;
  }
  if (dlclose(reinterpret_cast<void*>(module)) != 0) {
    tLoadFailure = LoaderMessage();
    SetLastError(ERROR_LIBRARY_LOAD_FAILED);
    return false;
  }
  return true;
}

void* TPosixLoaderServices::GetProcAddress(HMODULE module, const char* name) {
  // A module of 0 would make dlsym search every loaded library.
  if (module == 0 || !name) {
    SetLastError(EINVAL);
    return nullptr;
  }
  dlerror();
  void* address = dlsym(reinterpret_cast<void*>(module), name);
  if (!address) {
    tSymbolFailure = LoaderMessage();
    SetLastError(ERROR_SYMBOL_NOT_FOUND);
  }
  return address;
}

String TPosixLoaderServices::SearchPath(const String& fileName) {
  std::vector<String> candidates;
  if (!fileName.empty() && fileName.front() == PathDelim) {
    candidates.push_back(fileName);
  } else if (!fileName.empty()) {
    const String current = GetCurrentDir();
    std::vector<String> folders{ProgramFolder(), current, SystemFolder()};
    AppendFolders(folders, std::getenv("LD_LIBRARY_PATH"), current);
    AppendFolders(folders, std::getenv("PATH"), current);
    for (const String& folder : folders)
      if (!folder.empty())
        candidates.push_back(IncludeTrailingPathDelimiter(folder) + fileName);
  }
  for (const String& candidate : candidates) {
    if (!FileExists(candidate))
      continue;
    if (candidate.size() >= MAX_PATH) {
      SetLastError(ENAMETOOLONG);
      return String();
    }
    return candidate;
  }
  SetLastError(ENOENT);
  return String();
}

String TPosixLoaderServices::SystemFolder() {
  // Fixed for the life of the process, as the installation it belongs to is.
  static const String folder = InstalledClientFolder();
  return folder;
}

String TPosixLoaderServices::GetCurrentDir() {
  char* directory = getcwd(nullptr, 0);
  if (!directory) {
    SetLastError(static_cast<Cardinal>(errno));
    return String();
  }
  String result = Utf8ToString(directory);
  std::free(directory);
  return result;
}

bool TPosixLoaderServices::SetCurrentDir(const String& directory) {
  if (chdir(StringToUtf8(directory).c_str()) == 0)
    return true;
  SetLastError(static_cast<Cardinal>(errno));
  return false;
}

Cardinal TPosixLoaderServices::GetLastError() {
  return tLastError;
}

void TPosixLoaderServices::SetLastError(Cardinal code) {
  tLastError = code;
}

String TPosixLoaderServices::SysErrorMessage(Cardinal code) {
  switch (code) {
  case ERROR_LIBRARY_LOAD_FAILED:
    return tLoadFailure.empty() ? String(u"The library could not be loaded") : tLoadFailure;
  case ERROR_SYMBOL_NOT_FOUND:
    return tSymbolFailure.empty() ? String(u"The entry point was not found") : tSymbolFailure;
  default: {
    char buffer[256];
    return Utf8ToString(strerror_r(static_cast<int>(code), buffer, sizeof buffer));
  }
  }
}

TLoaderServices& LoaderServices() {
  return *gServices.load();
}

TLoaderServices* SetLoaderServices(TLoaderServices* services) {
  return gServices.exchange(services ? services : &gPosixServices);
}

HMODULE LoadLibrary(const String& fileName) {
  return LoaderServices().LoadLibrary(fileName);
}
bool FreeLibrary(HMODULE module) {
  return LoaderServices().FreeLibrary(module);
}
void* GetProcAddress(HMODULE module, const char* name) {
  return LoaderServices().GetProcAddress(module, name);
}
String SearchPath(const String& fileName) {
  return LoaderServices().SearchPath(fileName);
}
String GetCurrentDir() {
  return LoaderServices().GetCurrentDir();
}
bool SetCurrentDir(const String& directory) {
  return LoaderServices().SetCurrentDir(directory);
}
Cardinal GetLastError() {
  return LoaderServices().GetLastError();
}
void SetLastError(Cardinal code) {
  LoaderServices().SetLastError(code);
}
String SysErrorMessage(Cardinal code) {
  return LoaderServices().SysErrorMessage(code);
}

} // namespace vcl
