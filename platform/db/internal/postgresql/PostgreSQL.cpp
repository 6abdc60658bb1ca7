#include "PostgreSQL.h"

#include <libpq-fe.h>
#include <poll.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <QString>
#include <QVariant>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>

#include "../ErrorText.h"

#ifndef VORNIK_PG_SYSCONFDIR
#define VORNIK_PG_SYSCONFDIR "/etc/postgresql-common"
#endif

namespace platform_internal {

namespace {

// The driver's property that holds the settings that each change of the
// connection applies (PostgreSQLStatementSettings).
constexpr const char* kStatementSettings = "vornikStatementSettings";

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// The keywords that connect options give, with their values, as libpq
// reads them (Qt's driver turns each ";" into a blank). Empty when libpq
// cannot read them; its message is never shown, as it may quote a value.
std::map<std::string, std::string> GivenOptions(const std::string& options) {
  std::map<std::string, std::string> given;
  std::string conninfo = options;
  for (char& c : conninfo)
    if (c == ';') c = ' ';
  char* error = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(conninfo.c_str(), &error);
  if (error) PQfreemem(error);
  if (!parsed) return given;
  for (const PQconninfoOption* o = parsed; o->keyword; ++o)
    if (o->val) given[o->keyword] = o->val;
  PQconninfoFree(parsed);
  return given;
}

// A value in single quotes, as libpq reads it.
std::string ConninfoQuoted(const std::string& value) {
  std::string out = "'";
  for (char c : value) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// True when the service's section in the service file that libpq takes it
// from sets connect_timeout: the user's file (PGSERVICEFILE, else
// ~/.pg_service.conf) when it defines the service, else the system's.
bool ServiceSetsConnectTimeout(const std::string& service) {
  if (service.empty()) return false;
  std::string user = Env("PGSERVICEFILE");
  if (user.empty() && !Env("HOME").empty()) user = Env("HOME") + "/.pg_service.conf";
  std::string system = Env("PGSYSCONFDIR");
  if (system.empty()) system = VORNIK_PG_SYSCONFDIR;
  system += "/pg_service.conf";
  for (const std::string& file : {user, system}) {
    if (file.empty() || !QFileInfo(QString::fromStdString(file)).isFile()) continue;
    QSettings settings(QString::fromStdString(file), QSettings::IniFormat);
    const QString section = QString::fromStdString(service);
    if (!settings.childGroups().contains(section)) continue;
    return settings.contains(section + QStringLiteral("/connect_timeout"));
  }
  return false;
}

}  // namespace

std::string PostgreSQLOptions(const TAliasParams& params, const std::string& applicationName) {
  const std::map<std::string, std::string> given = GivenOptions(params.options);
  std::string options = params.options;
  auto add = [&options](const std::string& option) {
    options += (options.empty() ? "" : ";") + option;
  };
  if (!applicationName.empty() && !given.count("fallback_application_name"))
    add("fallback_application_name=" + ConninfoQuoted(applicationName));
  const auto service = given.find("service");
  if (!given.count("connect_timeout") && Env("PGCONNECT_TIMEOUT").empty() &&
      !ServiceSetsConnectTimeout(service != given.end() ? service->second : Env("PGSERVICE")))
    add("connect_timeout=10");
  return options;
}

std::string PostgreSQLFirstAnswer(const TAliasParams& params, const std::string& options) {
  std::string conninfo = "dbname=" + ConninfoQuoted(params.database);
  if (!params.host.empty()) conninfo += " host=" + ConninfoQuoted(params.host);
  if (params.ports.empty() && params.port != 0) conninfo += " port=" + std::to_string(params.port);
  if (!params.user.empty()) conninfo += " user=" + ConninfoQuoted(params.user);
  std::string rest = options;
  for (char& c : rest)
    if (c == ';') c = ' ';
  conninfo += " " + rest;
  // The connect timeout bounds the handshake and the wait for the first
  // answer together.
  const auto started = std::chrono::steady_clock::now();
  PGconn* c = PQconnectdb(conninfo.c_str());
  auto failure = [c](const char* text) {
    std::string out = DbErrorText(QSqlError(QString(), QString::fromUtf8(text && *text ? text : PQerrorMessage(c))));
    PQfinish(c);
    return out;
  };
  if (!c) return "out of memory";
  if (PQstatus(c) != CONNECTION_OK) return failure(nullptr);
  int seconds = 0;
  if (PQconninfoOption* used = PQconninfo(c)) {
    for (const PQconninfoOption* o = used; o->keyword; ++o)
      if (std::strcmp(o->keyword, "connect_timeout") == 0 && o->val) seconds = std::atoi(o->val);
    PQconninfoFree(used);
  }
  if (!PQsendQuery(c, "SELECT 1")) return failure(nullptr);
  const auto deadline = started + std::chrono::seconds(seconds > 0 ? seconds : 10);
  while (PQisBusy(c)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd socket{PQsocket(c), POLLIN, 0};
    if (left.count() <= 0 || (poll(&socket, 1, static_cast<int>(left.count())) == 0 &&
                              std::chrono::steady_clock::now() >= deadline)) {
      PQfinish(c);
      return "the server, or a pooler in front of it, did not answer within " +
             std::to_string(seconds > 0 ? seconds : 10) +
             " seconds (a pooler whose server connections are all in use keeps a new connection waiting)";
    }
    if (!PQconsumeInput(c)) return failure(nullptr);
  }
  std::string error;
  while (PGresult* r = PQgetResult(c)) {
    if (PQresultStatus(r) != PGRES_TUPLES_OK && error.empty()) {
      const char* text = PQresultErrorMessage(r);
      error = text && *text ? text : PQerrorMessage(c);
    }
    PQclear(r);
  }
  if (!error.empty()) return failure(error.c_str());
  PQfinish(c);
  return "";
}

std::string ConnectPostgreSQL(QSqlDatabase& db, const TAliasParams& params) {
  db.setDatabaseName(QString::fromStdString(params.database));
  if (!params.host.empty()) db.setHostName(QString::fromStdString(params.host));
  // A list of ports (one per host of a list) goes to libpq as it stands,
  // after the driver's own port word, which it takes one number for.
  std::string options = PostgreSQLOptions(params, QCoreApplication::applicationName().toStdString());
  if (!params.ports.empty()) options += (options.empty() ? "port=" : ";port=") + params.ports;
  else if (params.port != 0) db.setPort(params.port);
  if (!params.user.empty()) db.setUserName(QString::fromStdString(params.user));
  db.setConnectOptions(QString::fromStdString(options));
  // NUMERIC values that Qt reads come as their exact text: as a double, a
  // NUMERIC(20,2) would lose digits, which an update of the row then
  // writes back.
  db.setNumericalPrecisionPolicy(QSql::HighPrecision);
  const std::string cannot = "cannot connect to the PostgreSQL server: ";
  // Where Qt's error holds no text (a server or a pooler that closed the
  // connection before its first answer, after Qt's driver had dropped it):
  // what libpq says, on the connection when it is still there, else on
  // one of its own with the same settings.
  auto why = [&db, &params, &options](const QSqlError& error) {
    std::string text = DbErrorText(error);
    if (text != "Unknown database error") return text;
    PGconn* connection = PostgreSQLHandle(db);
    const char* libpq = connection ? PQerrorMessage(connection) : nullptr;
    if (libpq && *libpq) return DbErrorText(QSqlError(QString(), QString::fromUtf8(libpq)));
    std::string again = PostgreSQLFirstAnswer(params, options);
    return again.empty() ? text : again;
  };
  // Qt's driver runs statements of its own right after the handshake (the
  // server's version, the client encoding, the date style) and waits for
  // their answers without a bound. libpq's connect timeout covers the
  // handshake alone, and a pooler whose server connections are all in use
  // lets a client in and then keeps its first statement waiting, for as
  // long as the pooler's own query_wait_timeout (two minutes unless set
  // otherwise). So a connection of libpq's own, with the same settings,
  // runs a first statement before Qt's driver connects: when the server or
  // the pooler refuses it, that is said in their words, and when no answer
  // comes within the connect timeout, that is said, instead of a start
  // that hangs. (A pool that fills again in the moment between the two is
  // waited for as the pooler says.)
  if (const std::string first = PostgreSQLFirstAnswer(params, options); !first.empty()) return cannot + first;
  if (!db.open()) return cannot + why(db.lastError());
  // Quoted values double their apostrophes and nothing else, which is
  // only safe while a backslash is an ordinary character in a string
  // literal. A server or database may be configured otherwise; this
  // connection never is.
  QSqlQuery setting(db);
  if (!setting.exec(QStringLiteral("SET standard_conforming_strings = on")))
    return cannot + why(setting.lastError());
  // A lock held by another session ends the wait after a while, in a
  // "busy" failure, instead of freezing the window for as long as it
  // lasts. A timeout that the options set (options='-c lock_timeout=...')
  // is kept, and so is one that the server, the database, the role or
  // PGOPTIONS set.
  const auto given = GivenOptions(params.options);
  const auto server = given.find("options");
  if (server == given.end() || server->second.find("lock_timeout") == std::string::npos) {
    if (!setting.exec(QStringLiteral("SELECT pg_backend_pid(), current_setting('lock_timeout')")) || !setting.next())
      return cannot + why(setting.lastError());
    const bool unbounded = setting.value(1).toString() == QLatin1String("0");
    PGconn* connection = PostgreSQLHandle(db);
    // Behind a pooler (pgbouncer), the server process that runs the
    // statements is not the one that the connection was told of, and it
    // may be another for each transaction: a setting of the session would
    // stay on the server connection for the pooler's other clients. There,
    // each change sets the bound for its own transaction alone
    // (PostgreSQLStatementSettings).
    const bool pooled = connection && setting.value(0).toInt() != PQbackendPID(connection);
    setting.finish();
    if (unbounded && pooled) {
      db.driver()->setProperty(kStatementSettings, QStringLiteral("SET LOCAL lock_timeout = '5s'"));
    } else if (unbounded && !setting.exec(QStringLiteral("SELECT set_config('lock_timeout', '5s', false)"))) {
      return cannot + why(setting.lastError());
    }
  }
  return "";
}

std::string PostgreSQLStatementSettings(const QSqlDatabase& db) {
  if (!db.isValid() || !db.driver()) return "";
  return db.driver()->property(kStatementSettings).toString().toStdString();
}

bool PostgreSQLInTransaction(const QSqlDatabase& db) {
  PGconn* connection = PostgreSQLHandle(db);
  return connection && PQtransactionStatus(connection) != PQTRANS_IDLE;
}

TDbErrorKind PostgreSQLErrorKind(const std::string& sqlstate, bool connectionOpen) {
  if (sqlstate == "23502") return TDbErrorKind::NullValue;
  if (sqlstate == "23505") return TDbErrorKind::UniqueViolation;
  // lock_not_available (lock_timeout) and deadlock_detected.
  if (sqlstate == "55P03" || sqlstate == "40P01") return TDbErrorKind::Busy;
  // connection_exception and the server's shutdowns (admin_shutdown,
  // crash_shutdown, cannot_connect_now).
  if (sqlstate.rfind("08", 0) == 0 || sqlstate == "57P01" || sqlstate == "57P02" || sqlstate == "57P03")
    return TDbErrorKind::ConnectionLost;
  if (sqlstate.empty() && !connectionOpen) return TDbErrorKind::ConnectionLost;
  return TDbErrorKind::Other;
}

bool PostgreSQLConnectionAlive(const QSqlDatabase& db) {
  PGconn* connection = PostgreSQLHandle(db);
  if (!connection) return db.isOpen();
  // The server's farewell (an error message, then the end of the stream)
  // may take two reads to arrive in full.
  for (int i = 0; i < 3; ++i) {
    if (PQstatus(connection) != CONNECTION_OK) return false;
    if (!PQconsumeInput(connection)) return false;
  }
  return PQstatus(connection) == CONNECTION_OK;
}

std::vector<std::uint32_t> PostgreSQLResultTables(const QSqlQuery& query) {
  const QSqlResult* result = query.result();
  const QVariant handle = result ? result->handle() : QVariant();
  if (!handle.isValid() || !handle.typeName() ||
      (std::strcmp(handle.typeName(), "PGresult*") != 0 && std::strcmp(handle.typeName(), "pg_result*") != 0))
    return {};
  const PGresult* r = *static_cast<PGresult* const*>(handle.constData());
  if (!r) return {};
  const int n = PQnfields(r);
  std::vector<Oid> columns;
  columns.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) columns.push_back(PQftable(r, i));
  return DistinctTables(columns);
}

}  // namespace platform_internal
