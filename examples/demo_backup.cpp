// The demo's backup: the database and its transaction log copied page by page into a folder
// of the demo's own, with the progress of each file, the server's log renamed on the way.
#include "DemoSteps.h"
#include "ExampleDatabase.h"
#include "platform/os/Paths.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace {

// The database files and logs of a folder whose names begin with prefix (the running
// database's working files left out).
void ShowFiles(const std::filesystem::path& folder, const std::string& prefix) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && entry.path().filename().string().rfind(prefix, 0) == 0 &&
        (extension == ".db" || extension == ".log"))
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files)
    std::cout << "    " << file.filename().string() << ", " << std::filesystem::file_size(file)
              << " bytes\n";
}

} // namespace

void DemoBackup(const TDemoContext& context) {
  orv::TAsaSession& session = context.Session;
  const std::filesystem::path target = context.Folder / "backup";
  std::filesystem::create_directories(target);
  std::cout << "\nBacking the database and its transaction log up into " << target.string()
            << ", the server's log renamed:\n";
  session.SetOnBackup([](vcl::TObject*, const vcl::String& file, vcl::Integer page,
                         vcl::Integer pages, bool& /*AbortBackup*/) {
    if (page == 1 || page == pages)
      std::cout << "  " << Utf8(vcl::ExtractFileName(file)) << ": page " << page << " of " << pages
                << "\n";
  });
  const bool done = session.Backup(vcl::Utf8ToString(target.string()), orv::btFullRenameLog);
  session.SetOnBackup(nullptr);
  if (!done) {
    std::cout << "  The backup failed: " << Utf8(session.LastError()) << "\n";
    return;
  }
  std::cout << "  The copies:\n";
  ShowFiles(target, "");
  const std::string stem = std::filesystem::path(context.File).stem().string();
  std::cout << "  Beside the database, its new empty log and the renamed one:\n";
  ShowFiles(std::filesystem::path(context.File).parent_path(), stem + ".");
}
