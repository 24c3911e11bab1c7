#pragma once
// The design host's packages: component packages (shared libraries) loaded into the process at
// design time.
//
// A design package exports the C entry point
//
//   extern "C" void Register();
//
// which calls its units' Register routines in unit order. Loading a package loads the library,
// which runs its units' initialisation (its static initialisers), then calls Register; what it
// registers belongs to the package. Unloading takes those registrations away and unloads the
// library, which runs the units' finalisation in reverse order. Design time runs on the main
// thread.
#include "platform/os/Library.h"
#include "platform/rtl/Exceptions.h"

#include <vector>

namespace vcl {

VCL_DECLARE_EXCEPTION(EPackageError, Exception)

using TPackageRegisterProc = void (*)();
// The name of a design package's entry point.
constexpr const char* PackageRegisterName = "Register";

struct TDesignPackage {
  HMODULE Module = 0;
  String FileName;
};

// Loads the package and calls its Register; returns its module. A package already loaded is
// not registered again: its module is returned. EPackageError "Cannot load package %s: %s"
// (the file name as given and the loader's text) or "%s is not a design package: it exports
// no Register" (the library is unloaded again). When Register raises, the registrations it
// made are removed, the library is unloaded and the exception goes on.
HMODULE LoadDesignPackage(const String& fileName);
// Removes the package's registrations and unloads it. EPackageError "Module %s is not a loaded
// design package" for another module.
void UnloadDesignPackage(HMODULE module);
// Unloads every package, the last loaded first.
void UnloadDesignPackages();
// The loaded packages in loading order.
std::vector<TDesignPackage> DesignPackages();

} // namespace vcl
