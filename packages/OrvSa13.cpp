// The package OrvSa13: its units' initialisation when the library is loaded and their
// finalisation when it is unloaded.
#include "sqlanywhere/OrvAsa.h"

namespace orv {

namespace {

struct TOrvSa13Units {
  TOrvSa13Units() { OrvAsaInitialization(); }
  ~TOrvSa13Units() { OrvAsaFinalization(); }
};

const TOrvSa13Units Units;

} // namespace

} // namespace orv
