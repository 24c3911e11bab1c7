// Edits a table through a query dataset: an append, an edit and a delete, the refusal of a row
// that another connection changed, the searches (Locate, Lookup, FindKey, FindNearest), and a
// long value written and read through the blob field's stream.
#include "ExampleDatabase.h"

#include "sqlanywhere/OrvAsaDS.h"

#include <iostream>

using namespace orv;

namespace {

// What the example prints, as it should read.
const char* const kExpected =
    "appended id 4, record 4 of 4\n"
    "deleted id 2, now on id 3\n"
    "  1 first, edited\n"
    "  3 third\n"
    "  4 fourth\n"
    "edit refused: Couldn't perform the edit because another user changed the record\n"
    "after the refresh: theirs\n"
    "post refused, code -1092\n"
    "after the cancel: theirs again\n"
    "Locate(title, \"FOUR\"): id 4\n"
    "Lookup(id 1): first, edited\n"
    "FindKey(3): theirs again\n"
    "FindNearest(2): id 3\n"
    "body of id 4: Written through the field's stream.\n";

// Starts from First whatever row is current and leaves the dataset at its end, so a caller that
// needs a current row afterwards has to find one again, as main does with FindKey.
void PrintTitles(vcl::TDataSet& notes) {
  for (notes.First(); !notes.Eof(); notes.Next())
    std::cout << "  " << notes.FieldByName(u"id")->AsInteger() << " "
              << Utf8(notes.FieldByName(u"title")->AsString()) << "\n";
}

} // namespace

int main() {
  return RunExample("dataset_editing", [](ExampleDatabase& database) {
    TAsaSession& session = database.Session();
    vcl::Owned<TAsaSQL> sql = database.NewStatement();
    sql->Execute(u"create table notes(id int primary key, title varchar(30), body long varchar)",
                 {});
    sql->Execute(u"insert into notes values (1, 'first', null), (2, 'second', null), "
                 u"(3, 'third', null)",
                 {});
    // Opened after the setup statements; what is printed from here on is compared with kExpected
    // at the end, so a changed message has to change there too.
    CapturedOutput output;

    // guide: edit
    vcl::Owned<TAsaDataset> notes(TAsaDataset::Create(nullptr));
    notes->SetSession(&session);
    notes->SQL()->SetText(u"select id, title, body from notes order by id");
    // Set before Open, because the append, edits and delete below all go through this one dataset.
    notes->SetReadOnly(false);
    notes->SetSyncInserts(true);
    notes->Open();

    // The new id 4 is the highest and the query orders by id, so the row belongs last: record 4 of
    // 4.
    notes->Append();
    notes->FieldByName(u"id")->SetAsInteger(4);
    notes->FieldByName(u"title")->SetAsString(u"fourth");
    notes->Post();
    std::cout << "appended id " << notes->FieldByName(u"id")->AsInteger() << ", record "
              << notes->RecNo() << " of " << notes->RecordCount() << "\n";

    notes->First();
    notes->Edit();
    notes->FieldByName(u"title")->SetAsString(u"first, edited");
    notes->Post();

    // The edit left id 1 current, so Next reaches id 2, the row to delete. The row after it then
    // becomes current, which is why id 3 is printed without another move.
    notes->Next();
    notes->Delete();
    std::cout << "deleted id 2, now on id " << notes->FieldByName(u"id")->AsInteger() << "\n";
    // guide: end
    PrintTitles(*notes);
    notes->FindKey({vcl::Integer(3)});

    // guide: row-changed
    vcl::Owned<TAsaSession> other = database.Connect();
    // Declared after the session it runs on, so it is destroyed before that session.
    vcl::Owned<TAsaSQL> change(TAsaSQL::Create(nullptr));
    change->SetSession(other.get());
    change->Execute(u"update notes set title = 'theirs' where id = 3", {});
    try {
      // The dataset still holds the title "third" while the table already has "theirs", so the
      // refusal comes here, before any field is set.
      notes->Edit();
    } catch (const vcl::EDatabaseError& e) {
      std::cout << "edit refused: " << Utf8(e.Message()) << "\n";
    }
    // Fetches the title the other connection wrote; without it the next Edit would start from the
    // same outdated row.
    notes->Refresh();
    std::cout << "after the refresh: " << Utf8(notes->FieldByName(u"title")->AsString()) << "\n";

    notes->Edit();
    notes->FieldByName(u"title")->SetAsString(u"mine");
    // This time the other connection writes between Edit and Post, so Edit succeeds and the
    // conflict shows up at Post.
    change->Execute(u"update notes set title = 'theirs again' where id = 3", {});
    try {
      notes->Post();
    } catch (const EOrvaneDatasetError& e) {
      std::cout << "post refused, code " << e.ErrorCode() << "\n";
    }
    // The refused Post leaves the edit pending. Cancel drops "mine", and the title read next is
    // the other connection's, with no Refresh in between.
    notes->Cancel();
    std::cout << "after the cancel: " << Utf8(notes->FieldByName(u"title")->AsString()) << "\n";
    // guide: end

    // guide: search
    if (notes->Locate(u"title", vcl::String(u"FOUR"), {vcl::loCaseInsensitive, vcl::loPartialKey}))
      std::cout << "Locate(title, \"FOUR\"): id " << notes->FieldByName(u"id")->AsInteger() << "\n";
    // Returns the title of id 1 as a value, so nothing is read from the current row here, unlike
    // after Locate or FindKey.
    const vcl::Variant title = notes->Lookup(u"id", vcl::Integer(1), u"title");
    std::cout << "Lookup(id 1): " << Utf8(title.AsString()) << "\n";
    if (notes->FindKey({vcl::Integer(3)}))
      std::cout << "FindKey(3): " << Utf8(notes->FieldByName(u"title")->AsString()) << "\n";
    // Id 2 was deleted above, so no row matches exactly and the search settles on the next higher
    // key, 3.
    notes->FindNearest({vcl::Integer(2)});
    std::cout << "FindNearest(2): id " << notes->FieldByName(u"id")->AsInteger() << "\n";
    // guide: end

    // guide: blob
    notes->Locate(u"id", vcl::Integer(4), {});
    vcl::TField* body = notes->FieldByName(u"body");
    notes->Edit();
    {
      // The inner block destroys the stream before Post, so that the writing is finished when the
      // row is sent. Edit has to come first, since the stream writes into a field of the row being
      // edited.
      vcl::Owned<vcl::TStream> stream(notes->CreateBlobStream(body, vcl::bmWrite));
      const std::string text = "Written through the field's stream.";
      stream->WriteBuffer(text.data(), vcl::Integer(text.size()));
    }
    notes->Post();
    {
      vcl::Owned<vcl::TStream> stream(notes->CreateBlobStream(body, vcl::bmRead));
      // Sized from the stream before reading, so ReadBuffer is asked for exactly the bytes there
      // are.
      std::string text(size_t(stream->Size()), '\0');
      stream->ReadBuffer(text.data(), vcl::Integer(text.size()));
      std::cout << "body of id " << notes->FieldByName(u"id")->AsInteger() << ": " << text << "\n";
    }
    notes->Close();
    // guide: end
    return output.Matches(kExpected) ? 0 : 1;
  });
}
