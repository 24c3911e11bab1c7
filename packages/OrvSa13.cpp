// The package OrvSa13: its units' initialisation when the library is loaded and their
// finalisation when it is unloaded.
#include "sqlanywhere/OrvAsa.h"
#include "sqlanywhere/OrvAsaLg.h"

namespace orv {

namespace {

struct TOrvSa13Units {
  TOrvSa13Units() {
    OrvAsaInitialization();
    OrvAsaLgInitialization();
  }
  ~TOrvSa13Units() {
    OrvAsaLgFinalization();
    OrvAsaFinalization();
  }
};

const TOrvSa13Units Units;

} // namespace

} // namespace orv
