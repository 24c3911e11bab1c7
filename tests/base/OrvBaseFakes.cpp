/*
 * Logs the binding step before resolving anything, so a failure named for it raises while Answer
 * is still unbound.
 */
#include "OrvBaseFakes.h"

#include "base/OrvUtil.h"

namespace basetest {

VCL_IMPLEMENT_CLASS(TFakeSession)

void TFakeSession::InternalLoadLibraryProcs() {
  Record("LoadLibraryProcs");
  orv::OrvAssignProcAddress(Answer, vcl::GetProcAddress(LibraryHandle(), "orvfixture_answer"),
                            orv::OrvDummyProcOf<int(int)>);
}

} // namespace basetest
