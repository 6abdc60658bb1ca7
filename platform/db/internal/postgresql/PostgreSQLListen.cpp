#include "PostgreSQLListen.h"

#include <libpq-fe.h>

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "../DatabaseImpl.h"
#include "PostgreSQL.h"

namespace platform_internal {

namespace {

std::string OidList(const std::vector<std::uint32_t>& tables) {
  std::string list;
  for (std::uint32_t t : tables) list += (list.empty() ? "" : ",") + std::to_string(t);
  return list;
}

// Tables that have been said on standard error to lack the trigger, once
// per server and table while the program runs.
bool FirstTimeWithoutTrigger(const std::string& key, std::uint32_t table) {
  static std::mutex mutex;
  static std::set<std::pair<std::string, std::uint32_t>> said;
  std::lock_guard<std::mutex> lock(mutex);
  return said.insert({key, table}).second;
}

void Deliver(int id, const PgChange& change);

std::string FirstLine(std::string text) {
  text = text.substr(0, text.find('\n'));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
  return text;
}

constexpr const char* kProbe = "probe ";
constexpr int kProbeMs = 2000;
// Tries of a listening connection after a loss before the subscribers are
// told that nothing is heard; the waits between tries while they look
// themselves.
constexpr int kQuietTries = 3;
constexpr int kDeafRetrySeconds[] = {5, 10, 20, 30};

void IgnoreNotice(void*, const PGresult*) {}

// Runs in the listening thread: the listening connections, one per server.
class Hub : public QObject {
 public:
  explicit Hub(QObject* dispatcher) : dispatcher_(dispatcher) {}

  void Add(int id, const TAliasParams& params) {
    const std::string key = SettingsKey(params);
    subscribers_[id].key = key;
    auto& server = servers_[key];
    if (!server) {
      server = std::make_unique<Server>();
      server->key = key;
      server->params = params;
      Server* s = server.get();
      QObject::connect(&s->retry, &QTimer::timeout, this, [this, key] { Retry(key); });
      QObject::connect(&s->check, &QTimer::timeout, this, [this, key] { Check(key); });
      QObject::connect(&s->poll, &QTimer::timeout, this, [this, key] { Poll(key); });
      QObject::connect(&s->probe, &QTimer::timeout, this, [this, key] { Unproved(key); });
      s->retry.setSingleShot(true);
      s->probe.setSingleShot(true);
      s->subscribers.insert(id);
      Open(*s);
      return;
    }
    server->subscribers.insert(id);
    if (server->listening) SendListening(*server, id);
    if (server->deaf) Post(id, {PgChange::Deaf, 0, 0, "", server->cause});
  }

  void ProbeSent(int id) {
    auto it = subscribers_.find(id);
    if (it == subscribers_.end()) return;
    Server* s = Find(it->second.key);
    if (s && s->listening && !s->heard && !s->probe.isActive()) s->probe.start(kProbeMs);
  }

  void Remove(int id) {
    auto it = subscribers_.find(id);
    if (it == subscribers_.end()) return;
    const std::string key = it->second.key;
    subscribers_.erase(it);
    auto s = servers_.find(key);
    if (s == servers_.end()) return;
    s->second->subscribers.erase(id);
    if (s->second->subscribers.empty()) {
      Close(*s->second);
      servers_.erase(s);
    }
  }

  void SetTables(int id, const std::vector<std::uint32_t>& tables) {
    auto it = subscribers_.find(id);
    if (it == subscribers_.end()) return;
    it->second.tables = tables;
    if (Server* s = Find(it->second.key); s && s->listening) LookAtTables(*s);
  }

  void Shutdown() {
    for (auto& [key, s] : servers_) Close(*s);
    servers_.clear();
    subscribers_.clear();
  }

 private:
  struct Subscriber {
    std::string key;
    std::vector<std::uint32_t> tables;
  };
  struct Server {
    std::string key;
    TAliasParams params;
    QString connection;  // the Qt SQL connection's name while it is open
    bool listening = false;
    std::set<int> subscribers;
    // Tables looked at since the connection opened: true for those whose
    // trigger announces their changes.
    std::map<std::uint32_t, bool> announced;
    // The others: their counters as last read.
    std::map<std::uint32_t, std::string> counters;
    QTimer retry, check, poll, probe;
    int attempts = 0;
    // Behind a pooler: the server process that runs the connection's
    // statements is not the one that the connection was told of.
    bool pooled = false;
    // The probe's payload since the connection opened, and whether it has
    // come back.
    std::string token;
    bool heard = false;
    bool everHeard = false;
    // The subscribers have been told that nothing is heard, and why.
    bool deaf = false;
    std::string cause;
    int deafTries = 0;
    Hub* hub = nullptr;
  };

  Server* Find(const std::string& key) {
    auto it = servers_.find(key);
    return it == servers_.end() ? nullptr : it->second.get();
  }

  void Post(int id, const PgChange& change) {
    QMetaObject::invokeMethod(dispatcher_, [id, change] { Deliver(id, change); }, Qt::QueuedConnection);
  }
  void PostAll(const Server& s, const PgChange& change) {
    for (int id : s.subscribers) Post(id, change);
  }

  static pg_conn* Handle(const Server& s) {
    if (s.connection.isEmpty()) return nullptr;
    return PostgreSQLHandle(QSqlDatabase::database(s.connection, false));
  }

  // A notice that the server sends outside a statement: when it is the
  // fatal one that comes before the server closes the connection (a
  // shutdown, a terminated session), the connection is given up now,
  // before the driver's socket notifier reads the end of the stream.
  static void Noticed(void* arg, const PGresult* result) {
    auto* s = static_cast<Server*>(arg);
    const char* severity = PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (!severity || (std::strcmp(severity, "FATAL") != 0 && std::strcmp(severity, "PANIC") != 0)) return;
    Hub* hub = s->hub;
    const std::string key = s->key;
    QMetaObject::invokeMethod(
        hub,
        [hub, key] {
          if (Server* server = hub->Find(key); server && server->listening) hub->Lost(*server);
        },
        Qt::QueuedConnection);
  }

  void Open(Server& s) {
    static std::atomic<unsigned> counter{0};
    const QString name = QStringLiteral("vornik-listen-%1").arg(++counter);
    std::string why;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
      const std::string error = ConnectPostgreSQL(db, s.params);
      if (!error.empty()) why = "the listening connection could not be opened: " + FirstLine(error);
      if (why.empty()) {
        // LISTEN once by hand for the server's own text when it refuses
        // (a standby does); the driver's subscription listens again.
        PGresult* r = PQexec(PostgreSQLHandle(db), (std::string("LISTEN ") + kChangeChannel).c_str());
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
          const char* message = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
          why = "LISTEN was refused: " + FirstLine(message ? message : PQerrorMessage(PostgreSQLHandle(db)));
        }
        PQclear(r);
      }
      if (why.empty() && !db.driver()->subscribeToNotification(QString::fromLatin1(kChangeChannel)))
        why = "LISTEN was refused: " + FirstLine(DbErrorText(db.driver()->lastError()));
      if (why.empty()) {
        const std::string key = s.key;
        QObject::connect(db.driver(), &QSqlDriver::notification, this,
                         [this, key](const QString&, QSqlDriver::NotificationSource, const QVariant& payload) {
                           Notified(key, payload.toString().toStdString());
                         });
        s.hub = this;
        PQsetNoticeReceiver(PostgreSQLHandle(db), &Hub::Noticed, &s);
      } else {
        db.close();
      }
    }
    if (!why.empty()) {
      QSqlDatabase::removeDatabase(name);
      Failed(s, why);
      return;
    }
    s.connection = name;
    s.listening = true;
    s.heard = false;
    s.pooled = false;
    {
      QSqlQuery q(QSqlDatabase::database(s.connection, false));
      if (pg_conn* c = Handle(s); c && Run(s, q, QStringLiteral("select pg_backend_pid()")) && q.next())
        s.pooled = q.value(0).toInt() != PQbackendPID(c);
    }
    if (!s.listening) return;
    s.token = std::string(kProbe) + std::to_string(QRandomGenerator::global()->generate64());
    s.check.start(1000);
    for (int id : std::set<int>(s.subscribers)) SendListening(s, id);
    if (s.listening) LookAtTables(s);
  }

  // The listening connection could not be opened, or does not hear.
  void Failed(Server& s, const std::string& why) {
    ++s.attempts;
    if (s.deaf || !s.everHeard || s.attempts >= kQuietTries) {
      MakeDeaf(s, why);
      return;
    }
    s.retry.start(std::min(5, s.attempts) * 1000);
  }

  void MakeDeaf(Server& s, const std::string& why) {
    if (!s.deaf) {
      s.deaf = true;
      s.cause = why;
      s.deafTries = 0;
      std::fprintf(stderr,
                   "Database alias '%s': changes by others are looked for every second: the server does not "
                   "pass on notices (%s).\n",
                   s.params.name.c_str(), why.c_str());
      PostAll(s, {PgChange::Deaf, 0, 0, "", why});
    }
    const int last = static_cast<int>(std::size(kDeafRetrySeconds)) - 1;
    s.retry.start(kDeafRetrySeconds[std::min(s.deafTries++, last)] * 1000);
  }

  // The probe has not come back in time.
  void Unproved(const std::string& key) {
    Server* s = Find(key);
    if (!s || !s->listening || s->heard) return;
    Close(*s);
    PostAll(*s, {PgChange::NotListening, 0, 0, "", ""});
    s->attempts = 0;
    MakeDeaf(*s, "a notice sent to the server did not come back within 2 seconds");
  }

  void Heard(Server& s) {
    s.probe.stop();
    s.heard = true;
    s.everHeard = true;
    s.attempts = 0;
    if (s.deaf) {
      s.deaf = false;
      std::fprintf(stderr,
                   "Database alias '%s': the server passes on notices again; changes by others are heard "
                   "at once.\n",
                   s.params.name.c_str());
    }
    PostAll(s, {PgChange::Heard, 0, 0, "", ""});
  }

  void Close(Server& s) {
    s.retry.stop();
    s.check.stop();
    s.poll.stop();
    s.probe.stop();
    s.listening = false;
    s.heard = false;
    s.announced.clear();
    s.counters.clear();
    if (s.connection.isEmpty()) return;
    {
      QSqlDatabase db = QSqlDatabase::database(s.connection, false);
      if (pg_conn* c = PostgreSQLHandle(db)) PQsetNoticeReceiver(c, &IgnoreNotice, nullptr);
      db.close();
    }
    QSqlDatabase::removeDatabase(s.connection);
    s.connection.clear();
  }

  void Lost(Server& s) {
    const bool wasListening = s.listening;
    Close(s);
    if (wasListening) PostAll(s, {PgChange::NotListening, 0, 0, "", ""});
    s.retry.start(1000);
  }

  void Retry(const std::string& key) {
    if (Server* s = Find(key); s && s->connection.isEmpty()) Open(*s);
  }

  // The connection is known to be gone once libpq has found the end of
  // the stream (the driver reads whatever the server sends).
  void Check(const std::string& key) {
    Server* s = Find(key);
    if (!s || !s->listening) return;
    pg_conn* c = Handle(*s);
    if (!c || PQstatus(c) != CONNECTION_OK) Lost(*s);
  }

  // Runs a query on the listening connection; false when it fails, and
  // then the connection is given up if it was lost.
  bool Run(Server& s, QSqlQuery& q, const QString& sql) {
    const bool ran = q.exec(sql);
    TakeNoticesOfOwnStatement(s);
    if (ran) return true;
    pg_conn* c = Handle(s);
    if (!c || PQstatus(c) != CONNECTION_OK) Lost(s);
    return false;
  }

  // The notices that came with the answer to a statement of the listening
  // connection's own. Behind a pooler that shares server connections
  // between transactions, the connection has a server connection only
  // while such a statement runs, so it hears then what that server
  // connection (which may have run a LISTEN of an earlier client) is told,
  // and nothing in between: a probe that comes back then proves nothing,
  // and is set aside. The rest go as every notice does, after what the
  // statement was run for (as the driver's own reading of them would).
  void TakeNoticesOfOwnStatement(Server& s) {
    pg_conn* c = Handle(s);
    if (!c) return;
    std::vector<std::string> payloads;
    while (PGnotify* n = PQnotifies(c)) {
      const std::string payload = n->extra ? n->extra : "";
      if (std::strcmp(n->relname, kChangeChannel) == 0 && (!s.pooled || payload.rfind(kProbe, 0) != 0))
        payloads.push_back(payload);
      PQfreemem(n);
    }
    if (payloads.empty()) return;
    QMetaObject::invokeMethod(
        this,
        [this, key = s.key, payloads] {
          for (const std::string& payload : payloads) Notified(key, payload);
        },
        Qt::QueuedConnection);
  }

  void SendListening(Server& s, int id) {
    QSqlQuery q(QSqlDatabase::database(s.connection, false));
    if (!Run(s, q, QStringLiteral("select pg_current_snapshot()::text")) || !q.next()) return;
    Post(id, {PgChange::Listening, 0, 0, q.value(0).toString().toStdString(), s.token});
  }

  void Notified(const std::string& key, const std::string& payload) {
    Server* s = Find(key);
    if (!s) return;
    if (payload.rfind(kProbe, 0) == 0) {
      // Another program's probe is not for this one.
      if (s->listening && !s->heard && payload == s->token) Heard(*s);
      return;
    }
    std::istringstream in(payload);
    unsigned long table = 0;
    int backend = 0;
    if (!(in >> table)) return;
    if (!(in >> backend)) backend = 0;
    PostAll(*s, {PgChange::Table, static_cast<std::uint32_t>(table), backend, "", ""});
  }

  // The subscribers' tables that have not been looked at since the
  // connection opened: which have the trigger, and the counters of those
  // without it.
  void LookAtTables(Server& s) {
    std::vector<std::uint32_t> fresh;
    for (int id : s.subscribers)
      for (std::uint32_t t : subscribers_[id].tables)
        if (!s.announced.count(t) && std::find(fresh.begin(), fresh.end(), t) == fresh.end()) fresh.push_back(t);
    if (fresh.empty()) return;
    QSqlQuery q(QSqlDatabase::database(s.connection, false));
    const QString sql = QStringLiteral(
        "select c.oid, "
        "coalesce(bit_or(t.tgtype::int) filter (where p.proname = '%1' and t.tgenabled <> 'D'), 0) & 28 = 28, "
        "quote_ident(n.nspname) || '.' || quote_ident(c.relname) "
        "from pg_class c join pg_namespace n on n.oid = c.relnamespace "
        "left join pg_trigger t on t.tgrelid = c.oid and not t.tgisinternal "
        "left join pg_proc p on p.oid = t.tgfoid "
        "where c.oid in (%2) group by c.oid, n.nspname, c.relname")
                            .arg(QString::fromLatin1(kChangeFunction), QString::fromStdString(OidList(fresh)));
    if (!Run(s, q, sql)) return;
    std::vector<std::uint32_t> unannounced;
    while (q.next()) {
      const auto table = static_cast<std::uint32_t>(q.value(0).toUInt());
      const bool announced = q.value(1).toBool();
      s.announced[table] = announced;
      if (announced) continue;
      unannounced.push_back(table);
      if (FirstTimeWithoutTrigger(s.key, table))
        std::fprintf(stderr,
                     "Database alias '%s': the table %s has no trigger that calls %s() when it changes; "
                     "changes that others make to it are looked for once a second instead (the sample "
                     "script sample_db.sql shows the trigger).\n",
                     s.params.name.c_str(), q.value(2).toString().toUtf8().constData(), kChangeFunction);
    }
    for (std::uint32_t t : fresh)
      if (!s.announced.count(t)) s.announced[t] = true;  // not a table (any more): nothing to look at
    if (unannounced.empty()) return;
    std::map<std::uint32_t, std::string> counters;
    if (!ReadCounters(s, unannounced, counters)) return;
    for (const auto& [table, value] : counters) s.counters[table] = value;
    // A change made between the subscriber's read and these first
    // counters would go unseen: the subscribers look once more.
    for (std::uint32_t t : unannounced) PostAll(s, {PgChange::Table, t, 0, "", ""});
    if (!s.poll.isActive()) s.poll.start(1000);
  }

  bool ReadCounters(Server& s, const std::vector<std::uint32_t>& tables, std::map<std::uint32_t, std::string>& out) {
    QSqlQuery q(QSqlDatabase::database(s.connection, false));
    const QString sql = QStringLiteral(
        // A partitioned table's rows are its partitions': their counters
        // and files are summed (pg_partition_tree gives none for a table
        // that is not in a partition tree).
        "select c.oid, coalesce((select sum(pg_stat_get_tuples_inserted(p.relid) + "
        "pg_stat_get_tuples_updated(p.relid) + pg_stat_get_tuples_deleted(p.relid))::text || ' ' || "
        "string_agg(coalesce(pg_relation_filenode(p.relid)::text, ''), '/' order by p.relid) "
        "from pg_partition_tree(c.oid) p having count(*) > 0), "
        "(pg_stat_get_tuples_inserted(c.oid) + pg_stat_get_tuples_updated(c.oid) + "
        "pg_stat_get_tuples_deleted(c.oid))::text || ' ' || coalesce(pg_relation_filenode(c.oid)::text, '')) "
        "from pg_class c where c.oid in (%1)")
                            .arg(QString::fromStdString(OidList(tables)));
    if (!Run(s, q, sql)) return false;
    while (q.next()) out[static_cast<std::uint32_t>(q.value(0).toUInt())] = q.value(1).toString().toStdString();
    return true;
  }

  void Poll(const std::string& key) {
    Server* s = Find(key);
    if (!s || !s->listening || s->counters.empty()) return;
    std::vector<std::uint32_t> tables;
    for (const auto& [table, value] : s->counters) tables.push_back(table);
    std::map<std::uint32_t, std::string> now;
    if (!ReadCounters(*s, tables, now)) return;
    for (auto& [table, value] : s->counters) {
      auto it = now.find(table);
      const std::string current = it == now.end() ? "" : it->second;
      if (current == value) continue;
      value = current;
      PostAll(*s, {PgChange::Table, table, 0, "", ""});
    }
  }

  QObject* dispatcher_;
  std::map<int, Subscriber> subscribers_;
  std::map<std::string, std::unique_ptr<Server>> servers_;
};

// The subscribers' side, on the user-interface thread: the live sinks, and
// the listening thread while any subscriber lives.
struct Subscribers {
  std::map<int, PgSubscription::Sink> sinks;
  QObject* dispatcher = nullptr;
  QThread* thread = nullptr;
  Hub* hub = nullptr;
  int last = 0;
};

Subscribers& Live() {
  static Subscribers live;
  return live;
}

void Deliver(int id, const PgChange& change) {
  auto it = Live().sinks.find(id);
  if (it == Live().sinks.end()) return;
  const PgSubscription::Sink sink = it->second;  // the sink may end its subscription
  sink(change);
}

template <class F>
void InHub(F f) {
  Hub* hub = Live().hub;
  QMetaObject::invokeMethod(hub, [hub, f] { f(*hub); }, Qt::QueuedConnection);
}

}  // namespace

PgSubscription::PgSubscription(const TAliasParams& params, Sink sink) {
  Subscribers& live = Live();
  if (!live.thread) {
    live.dispatcher = new QObject;
    live.thread = new QThread;
    live.thread->setObjectName(QStringLiteral("vornik-listen"));
    live.hub = new Hub(live.dispatcher);
    live.hub->moveToThread(live.thread);
    live.thread->start();
  }
  id_ = ++live.last;
  live.sinks[id_] = std::move(sink);
  InHub([id = id_, params](Hub& hub) { hub.Add(id, params); });
}

PgSubscription::~PgSubscription() {
  Subscribers& live = Live();
  live.sinks.erase(id_);
  InHub([id = id_](Hub& hub) { hub.Remove(id); });
  if (!live.sinks.empty()) return;
  // The last one: the thread closes its connections and ends. A thread
  // that does not end in time (a connection attempt to a server that does
  // not answer) is left to end with the program.
  InHub([](Hub& hub) {
    hub.Shutdown();
    QThread::currentThread()->quit();
  });
  if (live.thread->wait(3000)) {
    delete live.hub;
    delete live.thread;
    delete live.dispatcher;  // with what the thread handed on and nobody took
  }
  live.hub = nullptr;
  live.thread = nullptr;
  live.dispatcher = nullptr;
}

void PgSubscription::ProbeSent() {
  InHub([id = id_](Hub& hub) { hub.ProbeSent(id); });
}

void PgSubscription::SetTables(const std::vector<std::uint32_t>& tables) {
  if (tables == tables_) return;
  tables_ = tables;
  InHub([id = id_, tables](Hub& hub) { hub.SetTables(id, tables); });
}

}  // namespace platform_internal
