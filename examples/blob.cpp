// Writes a long binary value through a host variable, reads it back through the column's blob
// stream, then replaces it from a stream of the program's through a cursor opened for writing.
#include "ExampleDatabase.h"

#include "platform/classes/Streams.h"

#include <iostream>

using namespace orv;

int main() {
  return RunExample("blob", [](ExampleDatabase& database) {
    vcl::Owned<TAsaSQL> sql = database.NewStatement();
    sql->Execute(u"create table files(id int primary key, name varchar(40), data long binary)", {});

    // guide: blob-write
    vcl::TBytes picture(100000);
    for (size_t i = 0; i < picture.size(); ++i)
      picture[i] = static_cast<vcl::Byte>(i % 251);
    sql->Execute(u"insert into files values (?, ?, ?)",
                 {vcl::Integer(1), vcl::String(u"picture.bin"), vcl::Variant::FromBytes(picture)});
    // guide: end

    // guide: blob-read
    sql->OpenRead(u"select name, data from files where id = 1", {});
    TOrvaneBlobStream* stream = sql->BlobManager()->BlobByName(u"data");
    std::cout << Utf8(sql->GetFieldValue(u"name").AsString()) << ": " << stream->Size()
              << " bytes\n";
    vcl::Byte head[4] = {};
    stream->SetPosition(1000);
    stream->Read(head, sizeof head);
    std::cout << "bytes 1000 to 1003: " << int(head[0]) << " " << int(head[1]) << " "
              << int(head[2]) << " " << int(head[3]) << "\n";
    vcl::Owned<vcl::TMemoryStream> copy(vcl::TMemoryStream::Create());
    sql->BlobToStream(u"data", copy.get());
    sql->Close();
    // guide: end
    if (copy->Size() != static_cast<vcl::Int64>(picture.size()))
      return 1;

    // guide: blob-replace
    vcl::Owned<vcl::TMemoryStream> replacement(vcl::TMemoryStream::Create());
    const std::string text(70000, 'x');
    replacement->Write(text.data(), static_cast<vcl::Integer>(text.size()));
    sql->OpenWrite(u"select id, data from files where id = 1", {});
    sql->StreamToBlob(u"data", replacement.get());
    sql->Modify();
    sql->Close();
    // guide: end

    sql->OpenRead(u"select length(data) from files where id = 1", {});
    const vcl::Integer length = sql->GetFieldValue(0).AsInteger();
    std::cout << "after the update: " << length << " bytes\n";
    return length == 70000 ? 0 : 1;
  });
}
