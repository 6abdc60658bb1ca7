#pragma once
// Change notices from PostgreSQL servers, for the queries that watch the
// tables they read (ChangeWatch.h). Only the library's own .cpp files
// include this header.
//
// A table whose trigger calls vornik_notify_change() (the sample schema
// makes one on Table1) announces every statement that changes it on the
// channel "vornik_changes", with "<the table's oid> <the changing
// session's backend pid>". Per server (the alias's settings) one
// connection listens on that channel, through Qt SQL's driver
// notifications (QSqlDriver::subscribeToNotification), in a thread of its
// own. Nothing else reads from that connection, so no notice waits unseen
// in libpq's queue (as it would on a window's connection, whose rows the
// library reads through libpq itself), and a server that is slow or gone
// never holds up a window.
//
// A watched table without such a trigger is looked at once a second
// instead, on the same connection, through its statistics counters (rows
// inserted, updated and deleted, and its file, which TRUNCATE replaces);
// that is said once on standard error. The server's statistics take up to
// a second after a commit to count it.
//
// A lost listening connection is opened again with the same settings a
// second after the loss, then less often, at least every five seconds;
// every subscriber is told when listening stops and when it has started
// again, so that it can look for what it missed meanwhile.
//
// Listening is proved: once LISTEN has run, each subscriber sends a probe
// ("probe <token>" on the channel) from a connection of its own, which
// must come back within 2 seconds. When it does not (a pooler that shares
// server connections between transactions passes no notices on), or the
// listening connection cannot be opened (no free connection slot, a
// standby refuses LISTEN) at first or three times after a loss, the
// subscribers are told that the server does not hear for them, with the
// cause, and look for changes themselves; that is said once on standard
// error. The listening connection is then tried again quietly, 5, 10, 20
// and then every 30 seconds; when a probe comes back, that is said on
// standard error and the subscribers are told.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../../Alias.h"

namespace platform_internal {

inline constexpr const char* kChangeChannel = "vornik_changes";
inline constexpr const char* kChangeFunction = "vornik_notify_change";

struct PgChange {
  // Heard: a probe came back; Deaf: the server does not pass notices on
  // (`text` says why).
  enum Kind { Table, Listening, NotListening, Heard, Deaf };
  Kind kind = Table;
  std::uint32_t table = 0;  // Table: the table (pg_class oid)
  int backend = 0;          // Table: the changing session's pid, 0 when not known
  // Listening: pg_current_snapshot() as text, taken once the subscriber
  // was listened for. A change that committed before it is visible in it;
  // every later one is announced.
  std::string snapshot;
  // Listening: the probe's payload to send; Deaf: the cause.
  std::string text;
};

// One subscriber's interest in the changes of one server. Made, used and
// destroyed on one thread (the user-interface thread), on which `sink`
// runs, from that thread's event loop, never after the destructor.
class PgSubscription {
 public:
  using Sink = std::function<void(const PgChange&)>;
  PgSubscription(const TAliasParams& params, Sink sink);
  ~PgSubscription();
  PgSubscription(const PgSubscription&) = delete;
  PgSubscription& operator=(const PgSubscription&) = delete;

  // The tables whose changes the subscriber wants: those without the
  // trigger are then looked at as said above. Every notice on the channel
  // reaches every subscriber of the server, whatever its tables.
  void SetTables(const std::vector<std::uint32_t>& tables);
  // The probe of a Listening change has been sent: its 2 seconds run.
  void ProbeSent();

 private:
  int id_;
  std::vector<std::uint32_t> tables_;
};

}  // namespace platform_internal
