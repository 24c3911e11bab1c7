#include "platform/os/Shell.h"

#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace vcl {

namespace {

void StartOpener(const String& document) {
  std::string program = "xdg-open";
  std::string argument = StringToUtf8(document);
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0)
    return;
  // The opener may outlive the call; reap it in the background so that it leaves no zombie.
  std::thread([child] { waitpid(child, nullptr, 0); }).detach();
}

std::mutex gHookMutex;
TShellOpenHook gHook = StartOpener;

} // namespace

void ShellOpen(const String& document) {
  TShellOpenHook hook;
  {
    std::lock_guard lock(gHookMutex);
    hook = gHook;
  }
  hook(document);
}

TShellOpenHook SetShellOpenHook(TShellOpenHook hook) {
  std::lock_guard lock(gHookMutex);
  TShellOpenHook previous = std::move(gHook);
  gHook = hook ? std::move(hook) : TShellOpenHook(StartOpener);
  return previous;
}

} // namespace vcl
