// The package OrvSa13: its units' initialisation when the library is loaded and their
// finalisation, in reverse order, when it is unloaded; its design-time registration.
#include "sqlanywhere/OrvAlert.h"
#include "sqlanywhere/OrvAsa.h"
#include "sqlanywhere/OrvAsaDS.h"
#include "sqlanywhere/OrvAsaLg.h"
#include "sqlanywhere/design/OrvAsaEd.h"

namespace orv {

namespace {

struct TOrvSa13Units {
  TOrvSa13Units() {
    OrvAsaInitialization();
    OrvAsaDSInitialization();
    OrvAsaLgInitialization();
    OrvAlertInitialization();
  }
  ~TOrvSa13Units() {
    OrvAlertFinalization();
    OrvAsaLgFinalization();
    OrvAsaDSFinalization();
    OrvAsaFinalization();
  }
};

const TOrvSa13Units Units;

} // namespace

} // namespace orv

// The package's design-time registration, which the IDE calls when it installs the package:
// the units' Register routines in unit order.
extern "C" void Register() {
  orv::OrvAsa::Register();
  orv::OrvAsaDS::Register();
  orv::OrvAsaLg::Register();
  orv::OrvAlert::Register();
  orv::OrvAsaEd::Register();
}
