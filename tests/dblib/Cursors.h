#pragma once
// The cursor-side calls with the argument lists of each build's version, and descriptor areas
// made by the library whose variables own their buffers.
#include "Harness.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dblibtest {

using Rows = std::vector<std::vector<std::string>>;

// The query the stored-procedure dataset describes the parameters of a DBA's procedure with.
extern const char* const kParameterQuery;

class HostArea {
public:
  HostArea(const Library& library, unsigned count);
  ~HostArea();
  HostArea(const HostArea&) = delete;
  HostArea& operator=(const HostArea&) = delete;
  Tsqlda* Get() { return FArea; }
  dblib::Tsqlvar& Var(int i) { return FArea->sqlvar[i]; }

  // Host values, one variable after the other; each sets sqld.
  HostArea& Text(const std::string& text);
  HostArea& Int(int32_t value);
  HostArea& Int64(int64_t value);
  HostArea& Double(double value);
  HostArea& Binary(const std::string& bytes);
  HostArea& Record(const dblib::Tsqldatetime& value);
  HostArea& VariableName(const std::string& name);
  // NULL in one of its three forms: 1 indicator -1, 2 nil data, 3 type 0.
  HostArea& Null(int form, int16_t type = 460);
  // Leaves the next variables as allocated.
  HostArea& Skip(int count = 1);
  // Gives the last variable a name (what marks a changed column in a positioned update).
  HostArea& Named(const std::string& name);
  HostArea& Raw(int16_t type, int16_t length, const void* data, size_t size);

  // An output variable of that type and length with a buffer of its own.
  void Bind(int i, int16_t type, int16_t length);
  std::string TextAt(int i) const; // 460 up to the NUL; 524/448/636 by their length
  template <class T>
  T ValueAt(int i) const {
    T value{};
    std::memcpy(&value, FArea->sqlvar[i].sqldata, sizeof value);
    return value;
  }
  int16_t Indicator(int i) const { return *FArea->sqlvar[i].sqlind; }

private:
  void* Buffer(int i, size_t size);
  const Library& FLib;
  Tsqlda* FArea;
  std::vector<std::vector<char>> FBuffers;
  int FNext = 0;
};

class Client {
public:
  Client(const Library& library, Session& session) : FLib(library), FSession(session) {}
  int32_t Code() const { return FSession.Code(); }
  int32_t Errd2() const { return FSession.Ca()->sqlerrd[2]; }

  // The statement's number, 0 when the prepare failed (the code is the session's).
  int16_t Prepare(const std::string& sql, int16_t number = 0);
  int32_t Describe(int16_t number, Tsqlda* area, unsigned what);
  int32_t DescribeCursor(const std::string& cursor, Tsqlda* area);
  int32_t DescribeNames(int16_t number, const char* cursor, Tsqlda* area, unsigned kind);
  int32_t Drop(int16_t number);
  int32_t Execute(int16_t number, Tsqlda* input, Tsqlda* output);
  int32_t Declare(const std::string& cursor, int16_t number, unsigned flags);
  int32_t Open(const std::string& cursor, int16_t number, Tsqlda* bind, unsigned isolation = 0,
               unsigned flags = 0);
  int32_t Fetch(const std::string& cursor, unsigned op, int32_t offset, unsigned option = 0);
  int32_t FetchArray(const std::string& cursor, unsigned op, int32_t offset, Tsqlda* area,
                     unsigned count);
  int32_t GetData(const std::string& cursor, unsigned column, int32_t offset, Tsqlda* area);
  int32_t Close(const std::string& cursor);
  int32_t Explain(const std::string& cursor, Tsqlda* area);
  int32_t Update(const std::string& cursor, Tsqlda* area);
  int32_t PutInto(const std::string& cursor, Tsqlda* input, Tsqlda* output);
  int32_t Delete(const std::string& cursor);
  // An entry point that takes only the cursor name.
  int32_t Call(const char* name, const std::string& cursor);

  // Prepares, declares and opens a cursor named "c<number>"; its name, empty on failure.
  std::string OpenQuery(const std::string& sql, unsigned flags = 0x2, Tsqlda* bind = nullptr);
  // The rest of a cursor's rows as text, every column fetched as 460 of 300 bytes.
  Rows FetchText(const std::string& cursor, int columns, unsigned window = 25);
  // All rows of a query as text ("NULL" for NULL); the cursor closed and dropped.
  Rows Query(const std::string& sql, unsigned flags = 0x2, Tsqlda* bind = nullptr);

private:
  const Library& FLib;
  Session& FSession;
  dblib::Tminfo FMinfo{};
};

} // namespace dblibtest

namespace dblibtest {

// A connected session on the fixture's database, with a client for the cursor-side calls.
class CursorFixture : public EngineFixture {
protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_EQ(S.Connect(ConnectString()), 0) << S.Error();
  }
  // Runs statements that must succeed, then commits.
  void Run(std::initializer_list<const char*> statements) {
    for (const char* sql : statements)
      ASSERT_EQ(S.Exec(sql), 0) << sql << ": " << S.Error();
    FLib.Commit(S.Ca());
  }
  Session S{FLib};
  Client C{FLib, S};
};

} // namespace dblibtest
