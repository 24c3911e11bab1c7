// The demo's alerts: a listener waits for a message name while a second process, the demo
// started again with --alert-child, opens the same database through an engine of its own and
// posts the alert; the listener's handler prints it on the main thread.
#include "DemoSteps.h"
#include "ExampleDatabase.h"
#include "sqlanywhere/OrvAlert.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>

namespace {

const char16_t* const AlertName = u"demo_news";

} // namespace

void DemoAlerts(const TDemoContext& context) {
  orv::TAsaSession& session = context.Session;
  std::cout << "\nAn alert from another process:\n";
  vcl::Owned<orv::TAsaAlert> alert(orv::TAsaAlert::Create(nullptr));
  alert->SetSession(&session);
  alert->SetMessageNames(AlertName);
  bool arrived = false;
  alert->SetOnReceive([&](vcl::TObject*, const vcl::String& name, const vcl::String& msg,
                          vcl::Integer param) {
    std::cout << "  OnReceive: " << Utf8(name) << ", \"" << Utf8(msg) << "\", " << param << "\n";
    arrived = true;
  });
  alert->SetOnStopped([](vcl::TObject*) { std::cout << "  OnStopped: the listener has ended\n"; });
  alert->Start();
  std::cout << "  Listening for " << Utf8(alert->SubscribingFor())
            << " on a connection of its own\n";

  std::cout << std::flush;
  // The password reaches the child through a pipe, never its command line.
  int channel[2];
  if (pipe(channel) != 0)
    throw vcl::Exception(u"cannot make a pipe for the child process");
  const pid_t child = fork();
  if (child == 0) {
    close(channel[1]);
    dup2(channel[0], STDIN_FILENO);
    close(channel[0]);
    const std::string folder = Utf8(session.LibraryPath());
    execl("/proc/self/exe", "orvdemo", "--alert-child", context.File.c_str(), folder.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(channel[0]);
  const std::string line = context.DbaPassword + "\n";
  const bool written =
      child > 0 && write(channel[1], line.data(), line.size()) == static_cast<ssize_t>(line.size());
  close(channel[1]);

  // Waiting on the main thread serves the calls the listener hands over.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (written && !arrived && std::chrono::steady_clock::now() < until)
    vcl::CheckSynchronize(50);
  int status = 0;
  if (child > 0)
    waitpid(child, &status, 0);
  if (!arrived)
    std::cout << "  no alert arrived (child status " << status << ")\n";
  alert->Stop();
  while (alert->AlertThread())
    vcl::CheckSynchronize(50);
}

int DemoAlertsChild(const char* file, const char* libraryFolder) {
  std::string password;
  std::getline(std::cin, password);
  try {
    vcl::Owned<orv::TAsaSession> session(orv::TAsaSession::Create(nullptr));
    session->SetLibraryPath(vcl::Utf8ToString(libraryFolder));
    session->SetLibraryFile(u"dblib17.dll");
    session->SetServerType(orv::stServer);
    session->SetServerParams(u"start=dbeng17");
    session->SetLoginEngineName(vcl::Utf8ToString("orvdemo_child_" + std::to_string(getpid())));
    session->SetLoginDatabase(vcl::Utf8ToString(file));
    session->SetLoginUser(u"DBA");
    session->SetLoginPassword(vcl::Utf8ToString(password));
    session->Open();
    vcl::Owned<orv::TAsaAlert> sender(orv::TAsaAlert::Create(nullptr));
    sender->SetSession(session.get());
    std::cout << "  Child process " << getpid() << ": connected through its own engine, posting "
              << Utf8(AlertName) << "\n"
              << std::flush;
    sender->Send(AlertName, u"Hello from the child process", static_cast<vcl::Integer>(getpid()));
  } catch (const vcl::Exception& e) {
    std::cerr << "orvdemo child: " << Utf8(e.Message()) << "\n";
    return 1;
  }
  return 0;
}
