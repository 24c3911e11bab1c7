#pragma once
// The loader services: dynamic libraries, the system search path, the current directory
// and the last error of the calling thread.
//
// Every routine below goes through one process-wide TLoaderServices object, the POSIX
// implementation by default. Tests put a fake of their own in its place (TLoaderServicesScope)
// to reach failure paths that real files do not give easily.
#include "platform/rtl/String.h"

namespace vcl {

// A loaded library; 0 is none.
using HMODULE = NativeUInt;

// Last-error codes are errno values, except these two of the dynamic loader, whose text is
// the loader's own message, kept with the error on the thread that met it.
constexpr Cardinal ERROR_LIBRARY_LOAD_FAILED = 0x20000001;
constexpr Cardinal ERROR_SYMBOL_NOT_FOUND = 0x20000002;

// The buffer of the search-path callers holds 260 characters with the terminating zero, so
// SearchPath gives no result of 260 characters or more.
constexpr size_t MAX_PATH = 260;

class TLoaderServices {
public:
  virtual ~TLoaderServices() = default;

  virtual HMODULE LoadLibrary(const String& fileName) = 0;
  virtual bool FreeLibrary(HMODULE module) = 0;
  virtual void* GetProcAddress(HMODULE module, const char* name) = 0;
  virtual String SearchPath(const String& fileName) = 0;
  virtual String GetCurrentDir() = 0;
  virtual bool SetCurrentDir(const String& directory) = 0;
  virtual Cardinal GetLastError() = 0;
  virtual void SetLastError(Cardinal code) = 0;
  virtual String SysErrorMessage(Cardinal code) = 0;
};

// The real services. A fake may derive from it and replace only some of them.
class TPosixLoaderServices : public TLoaderServices {
public:
  // A name without "/" is looked for in the current directory first, then on the loader's own
  // search path (LD_LIBRARY_PATH, the run path). dlopen with RTLD_NOW | RTLD_LOCAL.
  HMODULE LoadLibrary(const String& fileName) override;
  bool FreeLibrary(HMODULE module) override;
  void* GetProcAddress(HMODULE module, const char* name) override;
  // The full name of the file found in the folder of the running program, the current folder,
  // the system folder, the folders of LD_LIBRARY_PATH, then those of PATH; empty when not found.
  String SearchPath(const String& fileName) override;
  // The installation's folder of client builds, fixed when the project is configured (a folder
  // relative to this library's own); empty where there is none, as in a build tree.
  virtual String SystemFolder();
  String GetCurrentDir() override;
  bool SetCurrentDir(const String& directory) override;
  Cardinal GetLastError() override;
  void SetLastError(Cardinal code) override;
  String SysErrorMessage(Cardinal code) override;
};

// The services in use.
TLoaderServices& LoaderServices();
// Puts services in place (nullptr: the real ones again) and returns the ones replaced.
TLoaderServices* SetLoaderServices(TLoaderServices* services);

// Puts services in place for its lifetime, then those it replaced.
class TLoaderServicesScope {
public:
  explicit TLoaderServicesScope(TLoaderServices& services)
      : FPrevious(SetLoaderServices(&services)) {}
  ~TLoaderServicesScope() { SetLoaderServices(FPrevious); }
  TLoaderServicesScope(const TLoaderServicesScope&) = delete;
  TLoaderServicesScope& operator=(const TLoaderServicesScope&) = delete;

private:
  TLoaderServices* FPrevious;
};

// 0 on failure, with the last error set.
HMODULE LoadLibrary(const String& fileName);
bool FreeLibrary(HMODULE module);
// nullptr when the library has no such export (or the module is 0).
void* GetProcAddress(HMODULE module, const char* name);
String SearchPath(const String& fileName);
String GetCurrentDir();
// False on failure, with the last error set.
bool SetCurrentDir(const String& directory);
Cardinal GetLastError();
void SetLastError(Cardinal code);
// The system's text for a last-error code.
String SysErrorMessage(Cardinal code);

} // namespace vcl
