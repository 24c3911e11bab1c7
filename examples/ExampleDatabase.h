#pragma once
// The set-up every example shares: a temporary folder, an engine started with a utility password
// of the example's own making, a database created in the folder through the engine's utility
// database, and a session connected to it as DBA. The destructor disconnects and removes the
// folder again.
#include "platform/classes/Object.h"
#include "sqlanywhere/OrvAsa.h"

#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

class ExampleDatabase {
public:
  ExampleDatabase();
  ~ExampleDatabase();
  ExampleDatabase(const ExampleDatabase&) = delete;
  ExampleDatabase& operator=(const ExampleDatabase&) = delete;

  // The session connected as DBA.
  orv::TAsaSession& Session() { return *FSession; }
  // The example's temporary folder, which holds the database file.
  const std::filesystem::path& Folder() const { return FFolder; }
  // A further connection to the same database, through the running engine.
  vcl::Owned<orv::TAsaSession> Connect();
  // A statement object on the session that raises the driver's exception on failure.
  vcl::Owned<orv::TAsaSQL> NewStatement();

private:
  std::filesystem::path FFolder;
  vcl::String FEngine;
  vcl::String FFile;
  vcl::String FPassword;
  vcl::Owned<orv::TAsaSession> FSession;
};

// Runs an example on a database of its own: the body's result is the program's exit code; an
// exception ends it with its message on the console and exit code 1.
int RunExample(const char* name, const std::function<int(ExampleDatabase&)>& body);

// A password of 24 letters and digits from the system's random source.
vcl::String NewPassword();
// Text for the console.
std::string Utf8(const vcl::String& text);

// Keeps what the program writes to std::cout from its making on, so that an example checks what
// it printed. Matches gives it to std::cout and compares it with the expected text, which goes
// to std::cerr when it differs; an object destroyed unchecked (an exception ended the example)
// gives it to std::cout.
class CapturedOutput {
public:
  CapturedOutput() : FOld(std::cout.rdbuf(FText.rdbuf())) {}
  ~CapturedOutput();
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  bool Matches(const std::string& expected);

private:
  void Restore();

  std::ostringstream FText;
  std::streambuf* FOld;
};
