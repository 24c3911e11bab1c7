#pragma once
// The catalogue routines: the database names of the application's sessions, the session of a
// database name, and the tables, stored procedures and columns of a database, read from its
// system tables through a dataset of the driver's class.
#include "base/OrvBasDS.h"

namespace vcl {
class TStrings;
}

namespace orv {

// The database names (LoginDatabase without folder and extension) of the sessions on the
// screen's forms and data modules, each with its session as object, sorted without regard to
// case; sessions without a database are left out.
void OrvGetDatabaseNames(vcl::TStrings* List);
// The session whose database name equals Name's (ASCII case ignored): among several, the one
// met last on the screen's forms and data modules. Nil when there is none.
TOrvaneSession* OrvFindDatabase(const vcl::String& Name);

// The listing routines clear List and, when a session has that database name, fill it through
// a dataset of DatasetClass on that session, holding the session meanwhile; values lose their
// trailing blanks. Without such a session List stays empty. Errors of the session and the
// dataset go on, after List's update bracket, the session and the dataset are closed.

// The base tables, of creator 1 only unless AllCreators, as "owner.table" when QualifyWithOwner.
void OrvGetTableNames(const vcl::String& DatabaseName, bool AllCreators, bool QualifyWithOwner,
                      vcl::TStrings* List, TOrvaneDatasetClass DatasetClass);
// The stored procedures, as "owner.procedure" when QualifyWithOwner.
void OrvGetStoredProcNames(const vcl::String& DatabaseName, bool QualifyWithOwner,
                           vcl::TStrings* List, TOrvaneDatasetClass DatasetClass);
// The columns of TableName ("table" or "owner.table") in the order of their numbers.
void OrvGetFieldNames(const vcl::String& DatabaseName, const vcl::String& TableName,
                      vcl::TStrings* List, TOrvaneDatasetClass DatasetClass);

} // namespace orv
