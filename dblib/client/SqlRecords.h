#pragma once
// The records exchanged between the client library and its callers: communication area,
// descriptor area, names, date-time, module record and server address. Every record is
// packed; pointer fields are pointer-sized. The same templates laid out with 4-byte pointer
// words pin the i386 layout, so both layouts are checked on every build.
#include <cstddef>
#include <cstdint>

namespace dblib {

#pragma pack(push, 1)

struct Tsqlca {
  char sqlcaid[8];
  int32_t sqlcabc;
  int32_t sqlcode;
  int16_t sqlerrml;
  char sqlerrmc[70];
  char sqlerrp[8];
  int32_t sqlerrd[6];
  char sqlwarn[10];
  char sqlstate[6];
};

struct Tsqlname {
  int16_t length;
  char data[30];
};

struct Tsqldatetime {
  uint16_t year;
  uint8_t month;        // 0 = January
  uint8_t day_of_week;  // 0 = Sunday
  uint16_t day_of_year; // 0 = 1 January
  uint8_t day;          // 1-based
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  int32_t microsecond;
};

// P<T> is how a pointer to T lies in the record: T* natively, a 32-bit word on i386.
template <template <class> class P>
struct BasicSqlvar {
  int16_t sqltype;
  int16_t sqllen;
  P<void> sqldata;
  P<int16_t> sqlind;
  Tsqlname sqlname;
};

template <template <class> class P>
struct BasicSqlda {
  char sqldaid[8];
  int32_t sqldabc;
  int16_t sqln;
  int16_t sqld;
  BasicSqlvar<P> sqlvar[1];
};

template <template <class> class P>
struct BasicMinfo {
  P<char> userid;
  P<char> password;
  int16_t num;
  P<void> ptr_sqlcaptr;
  P<int16_t> sqlpp_version_ptr;
  P<int16_t> sqlpp_os_ptr;
};

template <template <class> class P>
struct BasicServerAddress {
  int32_t reserved;
  int32_t port;
  P<char> name;
  P<char> address;
};

#pragma pack(pop)

template <class T>
using NativePointer = T*;
template <class T>
using I386Pointer = uint32_t;

using Tsqlvar = BasicSqlvar<NativePointer>;
using Tsqlda = BasicSqlda<NativePointer>;
using Tminfo = BasicMinfo<NativePointer>;
using Tserveraddress = BasicServerAddress<NativePointer>;

using Psqlca = Tsqlca*;
using Psqlda = Tsqlda*;
using Psqldatetime = Tsqldatetime*;
using Pminfo = Tminfo*;
using Pshort = int16_t*;

// Entry points and callbacks are stdcall on i386 and use the one convention of x86-64.
#if defined(__i386__)
#define DBLIB_STDCALL __attribute__((stdcall))
#else
#define DBLIB_STDCALL
#endif

// Callback shapes, by the numbers of db_register_a_callback. Message type and length are
// 16-bit values passed in full argument slots.
using NotifyCallback = void(DBLIB_STDCALL*)(Tsqlca* sqlca); // 0 start, 1 wait, 2 finish
using MessageCallback = void(DBLIB_STDCALL*)(Tsqlca* sqlca, unsigned type, int32_t code,
                                             unsigned length, const char* text); // 7
using TextCallback = void(DBLIB_STDCALL*)(Tsqlca* sqlca, const char* text); // 8 dropped, 9 debug
using LocateCallback = int(DBLIB_STDCALL*)(Tsqlca* sqlca, Tserveraddress* server, void* userData);
using AnyCallback = void (*)();

constexpr int kCallbackStart = 0;
constexpr int kCallbackWait = 1;
constexpr int kCallbackFinish = 2;
constexpr int kCallbackMessage = 7;
constexpr int kCallbackDropped = 8;
constexpr int kCallbackDebug = 9;

static_assert(sizeof(Tsqlca) == 136);
static_assert(offsetof(Tsqlca, sqlcode) == 12 && offsetof(Tsqlca, sqlerrmc) == 18);
static_assert(offsetof(Tsqlca, sqlerrd) == 96 && offsetof(Tsqlca, sqlstate) == 130);
static_assert(sizeof(Tsqlname) == 32);
static_assert(sizeof(Tsqldatetime) == 14 && offsetof(Tsqldatetime, microsecond) == 10);

static_assert(sizeof(BasicSqlvar<I386Pointer>) == 44);
static_assert(offsetof(BasicSqlvar<I386Pointer>, sqlind) == 8);
static_assert(offsetof(BasicSqlvar<I386Pointer>, sqlname) == 12);
static_assert(sizeof(BasicSqlda<I386Pointer>) == 60);
static_assert(offsetof(BasicSqlda<I386Pointer>, sqlvar) == 16);
static_assert(sizeof(BasicMinfo<I386Pointer>) == 22);
static_assert(offsetof(BasicMinfo<I386Pointer>, sqlpp_version_ptr) == 14);
static_assert(sizeof(BasicServerAddress<I386Pointer>) == 16);
static_assert(offsetof(BasicServerAddress<I386Pointer>, address) == 12);

#if defined(__x86_64__)
static_assert(sizeof(Tsqlvar) == 52 && offsetof(Tsqlvar, sqlind) == 12);
static_assert(offsetof(Tsqlvar, sqlname) == 20);
static_assert(sizeof(Tsqlda) == 68 && offsetof(Tsqlda, sqlvar) == 16);
static_assert(sizeof(Tminfo) == 42 && offsetof(Tminfo, sqlpp_os_ptr) == 34);
static_assert(sizeof(Tserveraddress) == 24 && offsetof(Tserveraddress, address) == 16);
#elif defined(__i386__)
static_assert(sizeof(Tsqlvar) == 44 && sizeof(Tsqlda) == 60 && sizeof(Tminfo) == 22);
#endif

} // namespace dblib
