// The package OrvPack13: its units' initialisation when the library is loaded and their
// finalisation when it is unloaded.
#include "base/OrvBasDS.h"
#include "base/OrvBase.h"
#include "base/design/OrvDesign.h"
#include "base/design/OrvPrcEd.h"
#include "base/design/OrvPrmEd.h"

namespace orv {

// Defined here, before the unit object, so that it exists for the whole of the unit's life.
vcl::Variant OrvEmptyParam;

namespace {

struct TOrvPack13Units {
  TOrvPack13Units() {
    OrvBaseInitialization();
    OrvBasDSInitialization();
    OrvDesignInitialization();
  }
  ~TOrvPack13Units() {
    OrvDesignFinalization();
    OrvBaseFinalization();
  }
};

const TOrvPack13Units Units;

} // namespace

} // namespace orv

// The package's design-time registration, which the IDE calls when it installs the package.
extern "C" void Register() {
  orv::OrvPrmEd::Register();
  orv::OrvPrcEd::Register();
}
