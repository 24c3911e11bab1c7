// Backs the database up into a folder: the database file and its transaction log copied page
// by page, with progress, the server's log renamed so that it starts empty; then a backup of
// the log alone, as between full backups.
#include "ExampleDatabase.h"
#include "platform/os/Paths.h"

#include <iostream>

using namespace orv;

int main() {
  return RunExample("backup", [](ExampleDatabase& database) {
    vcl::Owned<TAsaSQL> sql = database.NewStatement();
    sql->Execute(u"create table notes(id int primary key, text varchar(40))", {});
    sql->Execute(u"insert into notes values (1, 'kept in the log')", {});
    TAsaSession& session = database.Session();
    const std::filesystem::path folder = database.Folder() / "backup";
    std::filesystem::create_directory(folder);

    // guide: full
    session.SetOnBackup([](vcl::TObject*, const vcl::String& file, vcl::Integer page,
                           vcl::Integer pages, bool& /*AbortBackup*/) {
      if (page == pages)
        std::cout << "copied " << Utf8(vcl::ExtractFileName(file)) << ", " << pages << " pages\n";
    });
    if (!session.Backup(vcl::Utf8ToString(folder.string()), btFullRenameLog)) {
      std::cout << "backup failed: " << Utf8(session.LastError()) << "\n";
      return 1;
    }
    // guide: end

    // guide: log-only
    sql->Execute(u"insert into notes values (2, 'in the next log')", {});
    session.SetOnBackup(nullptr);
    if (!session.Backup(u"", btRenameLog))
      return 1;
    // guide: end

    // The server keeps each renamed log beside the database, "example.<time>.log".
    int renamed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(database.Folder())) {
      const std::string name = entry.path().filename().string();
      renamed += name != "example.log" && entry.path().extension() == ".log";
    }
    std::cout << "renamed logs beside the database: " << renamed << "\n";
    return 0;
  });
}
