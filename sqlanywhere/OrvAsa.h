#pragma once
// Unit OrvAsa: the driver's session side. The client library's records are the
// library's own declarations, shared by both sides.
#include "dblib/client/SqlRecords.h"
#include "platform/rtl/Types.h"

namespace orv {

using dblib::Pminfo;
using dblib::Pshort;
using dblib::Psqlca;
using dblib::Psqlda;
using dblib::Psqldatetime;
using dblib::Tminfo;
using dblib::Tsqlca;
using dblib::Tsqlda;
using dblib::Tsqldatetime;
using dblib::Tsqlname;
using dblib::Tsqlvar;

// The framework's date-time value of a record: an invalid date part counts 0, an invalid
// time part counts 0; day_of_week and day_of_year are not read.
vcl::TDateTime GetAsaTimeStamp(const Tsqldatetime& Stamp);
// Fills a record from a date-time value; with WithDate false a value on day 0 gives a bare
// time (all date fields 0).
void PutAsaTimeStamp(bool WithDate, vcl::TDateTime Value, Tsqldatetime& Stamp);

} // namespace orv
