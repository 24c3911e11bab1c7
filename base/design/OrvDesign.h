#pragma once
// The initialisation and finalisation of the base package's design-time units: the form
// resources of their dialogs and the classes those form files name.
namespace orv {

void OrvDesignInitialization();
void OrvDesignFinalization();

} // namespace orv
