/*
 * Loads design packages and keeps the process-wide list of them. LoadDesignPackage lists a module
 * only after its Register has returned, so a failing Register leaves no entry. Unloading removes
 * the list entry, then the registrations, then the library. The mutex covers just the list, not
 * the package code that runs.
 */
#include "platform/designide/Packages.h"

#include "platform/designide/Registration.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Format.h"

#include <algorithm>
#include <mutex>

namespace vcl {

namespace {

struct TPackageList {
  std::mutex Lock;
  std::vector<TDesignPackage> Packages;
};

TPackageList& Loaded() {
  static TPackageList list;
  return list;
}

bool IsLoaded(HMODULE module) {
  TPackageList& list = Loaded();
  std::lock_guard guard(list.Lock);
  return std::any_of(list.Packages.begin(), list.Packages.end(),
                     [&](const TDesignPackage& p) { return p.Module == module; });
}

// Registers what the package's entry point registers as the module's.
void CallRegister(HMODULE module, const String& fileName) {
  auto registerProc =
      reinterpret_cast<TPackageRegisterProc>(GetProcAddress(module, PackageRegisterName));
  if (!registerProc)
    throw EPackageError(Format(u"%s is not a design package: it exports no Register", {fileName}));
  // While scope lives, registrations count as this module's, which lets UnRegisterModule find them
  // later.
  TRegistrationModuleScope scope(module);
  registerProc();
}

} // namespace

HMODULE LoadDesignPackage(const String& fileName) {
  const HMODULE module = LoadLibrary(fileName);
  if (!module)
    throw EPackageError(
        Format(u"Cannot load package %s: %s", {fileName, SysErrorMessage(GetLastError())}));
  // LoadLibrary counts each load, so the extra reference is given back and one unload still
  // suffices.
  if (IsLoaded(module)) {
    FreeLibrary(module);
    return module;
  }
  try {
    CallRegister(module, fileName);
  } catch (...) {
    // Registrations may point into the library's code, so they go before it is unloaded.
    UnRegisterModule(module);
    FreeLibrary(module);
    throw;
  }
  TPackageList& list = Loaded();
  std::lock_guard guard(list.Lock);
  list.Packages.push_back({module, fileName});
  return module;
}

// The inner block releases the lock before the library's finalisers run; the mutex is not
// recursive, so package code calling DesignPackages must not find it held.
void UnloadDesignPackage(HMODULE module) {
  {
    TPackageList& list = Loaded();
    std::lock_guard guard(list.Lock);
    auto found = std::find_if(list.Packages.begin(), list.Packages.end(),
                              [&](const TDesignPackage& p) { return p.Module == module; });
    if (found == list.Packages.end())
      throw EPackageError(Format(u"Module %s is not a loaded design package",
                                 {IntToHex(module, 2 * sizeof(HMODULE))}));
    list.Packages.erase(found);
  }
  UnRegisterModule(module);
  FreeLibrary(module);
}

void UnloadDesignPackages() {
  // Walks a snapshot, since each unload erases from the real list.
  for (auto packages = DesignPackages(); !packages.empty(); packages.pop_back())
    UnloadDesignPackage(packages.back().Module);
}

std::vector<TDesignPackage> DesignPackages() {
  TPackageList& list = Loaded();
  std::lock_guard guard(list.Lock);
  return list.Packages;
}

} // namespace vcl
