#pragma once
// The demo's steps beyond the session and the cursor, one source file demo_<topic>.cpp each,
// run one after another by orvdemo on the database it created.
#include "sqlanywhere/OrvAsa.h"

#include <filesystem>
#include <string>

struct TDemoContext {
  orv::TAsaSession& Session;    // connected as DBA, read-committed
  std::filesystem::path Folder; // the demo's temporary folder, removed at its end
  vcl::String Engine;           // the name of the running engine
  std::string File;             // the database file
  std::string DbaPassword;
};

// Query datasets with parameters, a master and its detail, a stored procedure.
void DemoDatasets(const TDemoContext& context);
// Backs the database and its log up into a folder under the context's, renaming the log.
void DemoBackup(const TDemoContext& context);

// A listener waits for an alert that a child process (the demo started again with
// --alert-child) posts through an engine of its own on the same file.
void DemoAlerts(const TDemoContext& context);
// The child: reads the DBA password from its standard input; the exit status.
int DemoAlertsChild(const char* file, const char* libraryFolder);

// A data module with a session, a query dataset and a stored procedure through a form file,
// and the catalogue routines on the demo database.
void DemoDataModule(const TDemoContext& context);
