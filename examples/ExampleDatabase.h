#pragma once
// The set-up every example shares: a temporary folder, an engine started with a utility password
// of the example's own making, a database created in the folder through the engine's utility
// database, and a session connected to it as DBA. The destructor disconnects and removes the
// folder again.
#include "platform/classes/Object.h"
#include "sqlanywhere/OrvAsa.h"

#include <filesystem>
#include <string>

class ExampleDatabase {
public:
  ExampleDatabase();
  ~ExampleDatabase();
  ExampleDatabase(const ExampleDatabase&) = delete;
  ExampleDatabase& operator=(const ExampleDatabase&) = delete;

  // The session connected as DBA.
  orv::TAsaSession& Session() { return *FSession; }
  // A further connection to the same database, through the running engine.
  vcl::Owned<orv::TAsaSession> Connect();

private:
  std::filesystem::path FFolder;
  vcl::String FEngine;
  vcl::String FFile;
  vcl::String FPassword;
  vcl::Owned<orv::TAsaSession> FSession;
};

// Text for the console.
std::string Utf8(const vcl::String& text);
