#include "ExampleDatabase.h"

#include "platform/rtl/Convert.h"

#include <unistd.h>

#include <iostream>
#include <random>
#include <stdexcept>

using namespace orv;
using vcl::String;

String NewPassword() {
  static constexpr std::string_view characters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device source;
  std::uniform_int_distribution<size_t> pick(0, characters.size() - 1);
  std::string password;
  for (int i = 0; i < 24; ++i)
    password += characters[pick(source)];
  return vcl::Utf8ToString(password);
}

namespace {

// An SQL string literal: the text in single quotes, each quote in it doubled.
String Quoted(const String& text) {
  String literal = u"'";
  for (const char16_t c : text)
    literal += c == u'\'' ? String(u"''") : String(1, c);
  return literal + u"'";
}

std::filesystem::path NewFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvane-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("cannot make a temporary folder");
  return pattern;
}

} // namespace

std::string Utf8(const String& text) {
  return vcl::StringToUtf8(text);
}

void CapturedOutput::Restore() {
  if (FOld) {
    std::cout.rdbuf(FOld);
    FOld = nullptr;
    std::cout << FText.str();
  }
}

CapturedOutput::~CapturedOutput() {
  Restore();
}

bool CapturedOutput::Matches(const std::string& expected) {
  Restore();
  if (FText.str() == expected)
    return true;
  std::cerr << "expected:\n" << expected;
  return false;
}

int RunExample(const char* name, const std::function<int(ExampleDatabase&)>& body) {
  try {
    ExampleDatabase database;
    return body(database);
  } catch (const std::exception& e) {
    std::cerr << name << ": " << e.what() << "\n";
    return 1;
  }
}

ExampleDatabase::ExampleDatabase()
    : FFolder(NewFolder()), FEngine(vcl::Utf8ToString("example_" + std::to_string(getpid()))),
      FFile(vcl::Utf8ToString((FFolder / "example.db").string())), FPassword(NewPassword()) {
  // guide: create-database
  const String utilityPassword = NewPassword();
  vcl::Owned<TAsaSession> utility(TAsaSession::Create(nullptr));
  utility->SetLibraryFile(u"dblib17.dll");
  utility->SetServerType(stServer);
  utility->SetLoginEngineName(FEngine);
  utility->SetServerParams(u"-su " + utilityPassword);
  utility->SetClientParams(u"dbn=utility_db");
  utility->SetLoginUser(u"DBA");
  utility->SetLoginPassword(utilityPassword);
  utility->Open();

  vcl::Owned<TAsaSQL> sql(TAsaSQL::Create(nullptr));
  sql->SetSession(utility.get());
  sql->SetWantExceptions(true);
  sql->Execute(u"create database " + Quoted(FFile) + u" dba user 'DBA' dba password " +
                   Quoted(FPassword),
               {});
  // guide: end
  sql.reset();
  utility.reset();

  // guide: connect-server
  FSession.reset(TAsaSession::Create(nullptr));
  FSession->SetLibraryFile(u"dblib17.dll");
  FSession->SetServerType(stServer);
  FSession->SetLoginEngineName(FEngine);
  FSession->SetLoginDatabase(FFile);
  FSession->SetLoginUser(u"DBA");
  FSession->SetLoginPassword(FPassword);
  FSession->SetWantExceptions(true);
  FSession->Open();
  // guide: end
}

ExampleDatabase::~ExampleDatabase() {
  try {
    FSession.reset();
  } catch (const vcl::Exception&) {
    // The folder goes in any case.
  }
  std::error_code ignored;
  std::filesystem::remove_all(FFolder, ignored);
}

vcl::Owned<TAsaSQL> ExampleDatabase::NewStatement() {
  vcl::Owned<TAsaSQL> sql(TAsaSQL::Create(nullptr));
  sql->SetSession(FSession.get());
  sql->SetWantExceptions(true);
  return sql;
}

vcl::Owned<TAsaSession> ExampleDatabase::Connect() {
  // guide: connect-client
  vcl::Owned<TAsaSession> session(TAsaSession::Create(nullptr));
  session->SetLibraryFile(u"dblib17.dll");
  session->SetServerType(stClient);
  session->SetLoginEngineName(FEngine);
  session->SetLoginDatabase(FFile);
  session->SetLoginUser(u"DBA");
  session->SetLoginPassword(FPassword);
  session->SetWantExceptions(true);
  session->Open();
  // guide: end
  return session;
}
