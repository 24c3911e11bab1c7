#pragma once
// The alert procedures, system procedures the engine runs itself: applications post short
// messages to each other through a database and wait for them.
//
// A subscription (ov_alert_subscribe) names message names, separated by ";", compared without
// regard to ASCII case and surrounding blanks; it gets a handle and a queue. A message sent
// (ov_alert_send) goes into the queue of every live subscription that names it; a message
// named after a user of the database goes only to that user's subscriptions. It waits there
// until its subscription receives it (ov_alert_receive), a clear of its name removes it
// (ov_alert_clear) or its subscription ends (ov_alert_unsubscribe, the end of its connection
// or of its process).
//
// Subscriptions and queues live in the database file (dbsys_alert_subscriber and
// dbsys_alert_message), so that processes reach each other. A send and a clear belong to the
// caller's transaction (a send is delivered when it commits); subscribe, receive, unsubscribe
// and stop commit their own changes at once, outside it: a transaction of the connection that
// has only read ends before them, and one that has written makes them fail.
//
// A receive waits without any transaction or lock: a send of the same process (at its commit)
// and a stop wake it at once, other processes' sends are seen by polling every 100 ms, and a
// cancel or the end of its connection ends the wait. Its time-out is in milliseconds, 0 waits
// without limit, a negative one does not wait. A stop (by the subscriber's user or a DBA)
// makes the subscription's pending receive, or its next one, answer -2. A take that finds the
// write lock taken for blocking_timeout leaves the message waiting, and the receive goes on.
#include "dblib/engine/Procedures.h"

#include <sqlite3.h>

#include <vector>

namespace dblib {

class Connection;

// The six procedures with their definitions and bodies.
const std::vector<SystemProcedure>& AlertProcedures();

// Creates the tables of the subscriptions and queues that a file lacks; the handle in system
// mode.
void EnsureAlertTables(sqlite3* db);

// The subscriptions of a connection that closes end with their queues.
void EndSubscriptions(Connection& connection);

} // namespace dblib
