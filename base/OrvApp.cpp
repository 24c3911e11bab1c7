// The catalogue routines.
#include "base/OrvApp.h"
#include "base/OrvUtil.h"
#include "platform/classes/Strings.h"
#include "platform/db/Fields.h"
#include "platform/forms/Forms.h"

#include <utility>
#include <vector>

using namespace vcl;

namespace orv {

namespace {

void AddSessions(TComponent* Root, TStringList* Names) {
  for (Integer i = 0; i < Root->ComponentCount(); ++i)
    if (auto* session = dynamic_cast<TOrvaneSession*>(Root->Components(i)))
      if (!Trim(session->LoginDatabase()).empty())
        Names->AddObject(OrvExtractFilePrefix(session->LoginDatabase()), session);
}

// List cleared, then filled by Fill with the session of DatabaseName when there is one, inside
// List's update bracket.
void FillFromDatabase(const String& DatabaseName, TStrings* List,
                      const std::function<void(TOrvaneSession*)>& Fill) {
  List->BeginUpdate();
  TryFinally(
      [&] {
        List->Clear();
        if (TOrvaneSession* session = OrvFindDatabase(DatabaseName))
          Fill(session);
      },
      [&] { List->EndUpdate(); });
}

using TTextParams = std::vector<std::pair<String, String>>;

// Opens a dataset of DatasetClass on Session with the SQL lines and the text parameters, and
// hands every row to Row; the session is held meanwhile.
void ReadCatalogue(TOrvaneSession* Session, TOrvaneDatasetClass DatasetClass,
                   const std::vector<String>& Lines, const TTextParams& Params,
                   const std::function<void(TOrvaneDataset*)>& Row) {
  Session->OpenSession(nullptr);
  TryFinally(
      [&] {
        Owned<TComponent> component(DatasetClass->Create(nullptr));
        auto* dataset = As<TOrvaneDataset>(component.get());
        dataset->SetSession(Session);
        Owned<TStringList> sql(TStringList::Create());
        for (const String& line : Lines)
          sql->Add(line);
        dataset->SetQuery(sql.get());
        for (const auto& [name, value] : Params)
          dataset->ParamByName(name)->SetAsString(value);
        dataset->Open();
        while (!dataset->Eof()) {
          Row(dataset);
          dataset->Next();
        }
        dataset->Close();
      },
      [&] { Session->CloseSession(nullptr); });
}

String FieldText(TOrvaneDataset* Dataset, const String& Name) {
  return TrimRight(Dataset->FieldByName(Name)->AsString());
}

// name, or owner "." name.
void AddName(TStrings* List, TOrvaneDataset* Dataset, const String& Name, bool QualifyWithOwner) {
  String name = FieldText(Dataset, Name);
  List->Add(QualifyWithOwner ? FieldText(Dataset, u"user_name") + u"." + name : name);
}

} // namespace

void OrvGetDatabaseNames(TStrings* List) {
  Owned<TStringList> names(TStringList::Create());
  names->SetSorted(true);
  names->SetDuplicates(dupAccept);
  TScreen* screen = Screen();
  for (Integer i = 0; i < screen->FormCount(); ++i)
    AddSessions(screen->Forms(i), names.get());
  for (Integer i = 0; i < screen->DataModuleCount(); ++i)
    AddSessions(screen->DataModules(i), names.get());
  List->Assign(names.get());
}

TOrvaneSession* OrvFindDatabase(const String& Name) {
  Owned<TStringList> names(TStringList::Create());
  OrvGetDatabaseNames(names.get());
  const String name = OrvExtractFilePrefix(Name);
  for (Integer i = 0; i < names->Count(); ++i)
    if (SameText(names->Strings(i), name))
      return static_cast<TOrvaneSession*>(names->Objects(i));
  return nullptr;
}

void OrvGetTableNames(const String& DatabaseName, bool AllCreators, bool QualifyWithOwner,
                      TStrings* List, TOrvaneDatasetClass DatasetClass) {
  FillFromDatabase(DatabaseName, List, [&](TOrvaneSession* Session) {
    std::vector<String> lines{u"select user_name, table_name from sys.systable, sys.sysuserperms "
                              u"where creator=user_id and table_type='BASE'"};
    if (!AllCreators)
      lines.push_back(u" and creator=1");
    lines.push_back(u" order by 1,2");
    ReadCatalogue(Session, DatasetClass, lines, {}, [&](TOrvaneDataset* Dataset) {
      AddName(List, Dataset, u"table_name", QualifyWithOwner);
    });
  });
}

void OrvGetStoredProcNames(const String& DatabaseName, bool QualifyWithOwner, TStrings* List,
                           TOrvaneDatasetClass DatasetClass) {
  FillFromDatabase(DatabaseName, List, [&](TOrvaneSession* Session) {
    ReadCatalogue(Session, DatasetClass,
                  {u"select user_name, proc_name from sys.sysprocedure, sys.sysuserperms where "
                   u"creator=user_id order by 1,2"},
                  {}, [&](TOrvaneDataset* Dataset) {
                    AddName(List, Dataset, u"proc_name", QualifyWithOwner);
                  });
  });
}

void OrvGetFieldNames(const String& DatabaseName, const String& TableName, TStrings* List,
                      TOrvaneDatasetClass DatasetClass) {
  FillFromDatabase(DatabaseName, List, [&](TOrvaneSession* Session) {
    String owner;
    String table = TableName;
    if (const size_t dot = TableName.find(u'.'); dot != String::npos) {
      owner = Trim(TableName.substr(0, dot));
      table = TableName.substr(dot + 1);
    }
    if (table.empty())
      return;
    String sql = u"select column_name from sys.systable st, sys.syscolumn sc, sys.sysuserperms up "
                 u"where st.table_id=sc.table_id and creator=user_id and "
                 u"table_name=:table_name ";
    TTextParams params{{u"table_name", table}};
    if (!owner.empty()) {
      sql += u"and user_name=:user_name ";
      params.emplace_back(u"user_name", owner);
    }
    sql += u"order by column_id";
    ReadCatalogue(Session, DatasetClass, {sql}, params,
                  [&](TOrvaneDataset* Dataset) { List->Add(FieldText(Dataset, u"column_name")); });
  });
}

} // namespace orv
