#pragma once
// Opening a document or an address with the desktop's opener.
#include "platform/rtl/String.h"

#include <functional>

namespace vcl {

using TShellOpenHook = std::function<void(const String& document)>;

// Hands the document to the hook in place; by default the desktop's opener, xdg-open, is
// started with the text as its one argument (never through a shell) and its result ignored.
void ShellOpen(const String& document);
// Puts a hook in place (an empty one: the default again) and returns the one replaced.
TShellOpenHook SetShellOpenHook(TShellOpenHook hook);

} // namespace vcl
