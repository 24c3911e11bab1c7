// Posts an alert from one connection and receives it on another: a listener waits for two
// message names on a connection of its own, the handler runs on the main thread while it
// waits, and Stop ends the listener.
#include "ExampleDatabase.h"
#include "sqlanywhere/OrvAlert.h"

#include <chrono>
#include <iostream>

using namespace orv;

int main() {
  return RunExample("alerts", [](ExampleDatabase& database) {
    TAsaSession& session = database.Session();
    vcl::Owned<TAsaSession> other = database.Connect();

    // guide: listen
    vcl::Owned<TAsaAlert> listener(TAsaAlert::Create(nullptr));
    listener->SetSession(&session);
    listener->SetMessageNames(u"orders;stock");
    int received = 0;
    listener->SetOnReceive(
        [&](vcl::TObject*, const vcl::String& name, const vcl::String& msg, vcl::Integer param) {
          std::cout << "received " << Utf8(name) << ": " << Utf8(msg) << " (" << param << ")\n";
          ++received;
        });
    listener->Start();
    // guide: end

    // guide: send
    vcl::Owned<TAsaAlert> poster(TAsaAlert::Create(nullptr));
    poster->SetSession(other.get());
    // The first post may come before the listener has subscribed: -6 then, no one listens.
    for (int attempt = 0;; ++attempt) {
      try {
        poster->Send(u"orders", u"order 1001 placed", 1001);
        break;
      } catch (const EAsaAlertException& e) {
        if (e.ErrorCode() != -6 || attempt == 100)
          throw;
        vcl::CheckSynchronize(20);
      }
    }
    // guide: end

    // guide: wait
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (received == 0 && std::chrono::steady_clock::now() < until)
      vcl::CheckSynchronize(50);
    listener->Stop();
    // guide: end
    return received == 1 ? 0 : 1;
  });
}
