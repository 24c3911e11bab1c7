#pragma once
// The demo's steps beyond the session and the cursor, one source file demo_<topic>.cpp each,
// run one after another by orvdemo on the database it created.
#include "sqlanywhere/OrvAsa.h"

#include <filesystem>
#include <string>

struct TDemoContext {
  orv::TAsaSession& Session; // connected as DBA, read-committed
  std::filesystem::path Folder; // the demo's temporary folder, removed at its end
  vcl::String Engine; // the name of the running engine
  std::string File; // the database file
  std::string DbaPassword;
};
