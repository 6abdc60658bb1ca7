// Aliases: the alias file, the data folder and the default SQLite databases.
#include "Alias.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "../Exceptions.h"
#include "../SysUtils.h"
#include "internal/sqlite/SQLite.h"

namespace fs = std::filesystem;

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// An XDG base folder: the variable when it holds an absolute path, else the
// fallback below the home folder.
std::string XdgFolder(const char* variable, const char* fallback) {
  std::string v = Env(variable);
  if (!v.empty() && v[0] == '/') return v;
  return HomeFolder() + "/" + fallback;
}

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return std::string(s.substr(b, e - b));
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

struct Defaults {
  std::mutex mutex;
  std::map<std::string, std::string> scripts;  // upper-cased alias -> script
};

Defaults& DefaultDatabases() {
  static Defaults d;
  return d;
}

[[noreturn]] void Fail(const std::string& alias, const std::string& cause) {
  throw EDatabaseError("Database alias '" + alias + "': " + cause);
}

// White space as libpq reads it around a "=" (isspace in the C locale).
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The user part of each connection URI in a text ("scheme://user:secret@host"):
// calls `visit` with the position and length of the part after the user
// name's ":" (empty when there is no ":"). Returns true when `visit` does.
template <typename Visit>
bool ForEachUriPassword(const std::string& text, Visit visit) {
  for (std::size_t scheme = text.find("://"); scheme != std::string::npos;
       scheme = text.find("://", scheme + 3)) {
    const std::size_t start = scheme + 3;
    const std::size_t end = std::min(text.find_first_of("/?#", start), text.size());
    const std::size_t at = text.rfind('@', end - 1);
    if (at == std::string::npos || at < start) continue;
    const std::size_t colon = text.find(':', start);
    if (colon < at && visit(colon + 1, at - colon - 1)) return true;
  }
  return false;
}

// True when a text names a password as a connection setting would:
// "password" (so also "sslpassword") followed by "=", in any case and with
// white space allowed before the "=" (a key of the options, or a parameter
// of a connection URI), or a connection URI whose user part holds a
// password ("postgresql://user:secret@host/db").
bool HoldsPassword(const std::string& text) {
  const std::string lower = Lower(text);
  const std::string word = "password";
  for (std::size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1)) {
    std::size_t after = at + word.size();
    while (after < lower.size() && IsBlank(lower[after])) ++after;
    if (after < lower.size() && lower[after] == '=') return true;
  }
  return ForEachUriPassword(text, [](std::size_t, std::size_t) { return true; });
}

// A value as a message may show it: the password of a URI's user part
// becomes "***" ("postgresql://u:***@h/db").
std::string Masked(std::string text) {
  std::vector<std::pair<std::size_t, std::size_t>> parts;
  ForEachUriPassword(text, [&parts](std::size_t at, std::size_t length) {
    parts.emplace_back(at, length);
    return false;
  });
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) text.replace(part->first, part->second, "***");
  return text;
}

// True when libpq, reading a database name as connection settings, would
// take it for some: a URI or "key=value" text.
bool LooksLikeConninfo(const std::string& text) {
  return text.find('=') != std::string::npos || text.find("://") != std::string::npos;
}

// A text as libpq reads connection settings: "key=value ..." or a URI.
enum class Conninfo { Unreadable, Clean, Password };

// Whether libpq, reading the text as connection settings, takes a password
// from it: any setting that libpq marks as secret (password, sslpassword).
// With `expandDbname`, a dbname that is itself a URI or "key=value" text
// (libpq reads one so, when asked to) is read in turn. libpq's message for
// a text it cannot read is never kept: it may quote the text.
Conninfo ReadConninfo(const std::string& text, bool expandDbname) {
  char* error = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(text.c_str(), &error);
  if (error) PQfreemem(error);
  if (!parsed) return Conninfo::Unreadable;
  Conninfo result = Conninfo::Clean;
  for (const PQconninfoOption* o = parsed; o->keyword && result == Conninfo::Clean; ++o) {
    if (!o->val) continue;
    if (o->dispchar && std::strchr(o->dispchar, '*')) {
      result = Conninfo::Password;
    } else if (expandDbname && std::strcmp(o->keyword, "dbname") == 0 && LooksLikeConninfo(o->val)) {
      const std::string dbname = o->val;
      if (HoldsPassword(dbname) || ReadConninfo(dbname, false) == Conninfo::Password) result = Conninfo::Password;
    }
  }
  PQconninfoFree(parsed);
  return result;
}

[[noreturn]] void FailPassword(const std::string& alias, const std::string& where, const std::string& what) {
  // The value is never repeated: it is a secret that should not be there.
  Fail(alias, where + ": the alias file must not hold a password. Remove " + what +
                  " and keep the password in ~/.pgpass, in the file named by "
                  "PGPASSFILE, or in a PostgreSQL service file");
}

// One section of the alias file: key -> (value, line).
using Section = std::map<std::string, std::pair<std::string, int>>;

// Reads the section of `alias` (ASCII case ignored) from an INI text, and
// the names of all its sections. Comments are lines that start with ";" or
// "#", or a ";" or "#" after white space; a value may be put in double
// quotes. Returns false when the file has no such section; `sectionLine` is
// the line of its first "[...]".
//
// Written here rather than with QSettings: QSettings tells no line, which
// every refusal must name (a password among them), compares keys with case
// on Unix, and reads commas as lists and backslashes as escapes, which
// options and paths may hold as they stand.
bool ReadSection(const std::string& alias, const std::string& path, Section& out,
                 std::vector<std::string>& sections, int& sectionLine) {
  std::ifstream in(path);
  if (!in) Fail(alias, "cannot read the alias file " + path + ": " + std::strerror(errno));
  std::string raw;
  int lineNo = 0;
  bool inSection = false, found = false;
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string line = Trim(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      std::size_t close = line.find(']');
      if (close == std::string::npos)
        Fail(alias, path + " line " + std::to_string(lineNo) + ": a section name lacks its \"]\"");
      const std::string name = Trim(line.substr(1, close - 1));
      sections.push_back(name);
      inSection = CompareText(name, alias) == 0;
      if (inSection && !found) sectionLine = lineNo;
      found = found || inSection;
      continue;
    }
    if (!inSection) continue;
    std::size_t eq = line.find('=');
    if (eq == std::string::npos)
      Fail(alias, path + " line " + std::to_string(lineNo) + ": expected \"key = value\"");
    std::string key = Lower(Trim(line.substr(0, eq)));
    std::string value = Trim(line.substr(eq + 1));
    if (!value.empty() && value[0] == '"') {
      std::size_t close = value.find('"', 1);
      if (close == std::string::npos)
        Fail(alias, path + " line " + std::to_string(lineNo) + ": a quoted value lacks its closing quote");
      value = value.substr(1, close - 1);
    } else {
      for (std::size_t i = 1; i < value.size(); ++i) {
        if ((value[i] == ';' || value[i] == '#') && (value[i - 1] == ' ' || value[i - 1] == '\t')) {
          value = Trim(value.substr(0, i));
          break;
        }
      }
    }
    out[key] = {value, lineNo};
  }
  return found;
}

std::string LineOf(const std::string& path, int line) { return path + " line " + std::to_string(line); }

TAliasParams FromSection(const std::string& alias, const std::string& path, const Section& section,
                         int sectionLine) {
  TAliasParams p;
  p.name = alias;
  auto where = [&](const char* key) {
    const auto entry = section.find(key);
    return LineOf(path, entry != section.end() ? entry->second.second : sectionLine);
  };
  for (const auto& [key, entry] : section) {
    const std::string here = LineOf(path, entry.second);
    const std::string& value = entry.first;
    if (key == "password" || key == "passwd" || key == "pwd") {
      FailPassword(alias, here, "the \"" + key + "\" line");
    } else if (key == "driver") {
      p.driver = Lower(value);
    } else if (key == "database") {
      p.database = value;
    } else if (key == "host") {
      p.host = value;
    } else if (key == "port") {
      // One port, or a comma list of them (one per host, as libpq reads a
      // list of hosts).
      std::vector<int> ports;
      std::string list;
      std::size_t start = 0;
      bool valid = true;
      for (;;) {
        const std::size_t comma = value.find(',', start);
        const std::string one = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int port = 0;
        if (!TryStrToInt(Trim(one), port) || port < 1 || port > 65535) valid = false;
        ports.push_back(port);
        list += (list.empty() ? "" : ",") + std::to_string(port);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      if (!valid)
        // NOLINTNEXTLINE(performance-inefficient-string-concatenation): one message, built as Fail throws
        Fail(alias, here + ": the port must be a number from 1 to 65535, not \"" + Masked(value) + "\"");
      p.port = ports.front();
      if (ports.size() > 1) p.ports = list;
    } else if (key == "user") {
      p.user = value;
    } else if (key == "options") {
      if (HoldsPassword(value)) FailPassword(alias, here, "the password from the options");
      p.options = value;
    } else {
      // NOLINTNEXTLINE(performance-inefficient-string-concatenation): one message, built as Fail throws
      Fail(alias, here + ": unknown key \"" + Masked(key) +
                      "\" (known: driver, database, host, port, user, options)");
    }
  }
  // The driver's word is not repeated: a line put there by mistake may
  // hold anything.
  if (p.driver.empty()) Fail(alias, where("driver") + ": the alias has no driver (sqlite or postgresql)");
  if (p.driver != "sqlite" && p.driver != "postgresql")
    Fail(alias, where("driver") + ": unknown driver (known: sqlite, postgresql)");
  if (p.driver == "postgresql") {
    // The driver hands the options to libpq as they stand, each ";" made a
    // blank; libpq must be able to read them, and must find no password.
    if (!p.options.empty()) {
      std::string conninfo = p.options;
      std::replace(conninfo.begin(), conninfo.end(), ';', ' ');
      switch (ReadConninfo(conninfo, true)) {
        case Conninfo::Password:
          FailPassword(alias, where("options"), "the password from the options");
        case Conninfo::Unreadable:
          Fail(alias, where("options") +
                          ": the options are not connection settings that libpq can read "
                          "(key=value, separated by blanks or \";\", a value with blanks in single quotes)");
        case Conninfo::Clean:
          break;
      }
    }
    // libpq reads a connection URI or "key=value" settings in place of a
    // database name, so a password could come in that way as well. A name
    // that it cannot read so is only a name.
    if (HoldsPassword(p.database) ||
        (LooksLikeConninfo(p.database) && ReadConninfo(p.database, false) == Conninfo::Password))
      FailPassword(alias, where("database"), "the password from the database");
  }
  if (p.driver == "sqlite") {
    if (p.database.empty()) Fail(alias, where("database") + ": a sqlite alias needs database = <file>");
    auto resolved = [&path](const std::string& name) {
      fs::path file(name);
      if (file.is_relative()) file = fs::path(path).parent_path() / file;
      return file.lexically_normal().string();
    };
    p.database = resolved(p.database);
    std::error_code ec;
    if (!fs::is_regular_file(p.database, ec)) {
      const bool dangling = fs::is_symlink(fs::symlink_status(p.database, ec)) && !fs::exists(p.database, ec);
      // Shown from the value as written, its URI password masked.
      const std::string shown = resolved(Masked(section.at("database").first));
      Fail(alias, where("database") + ": the SQLite database file " + shown + " does not exist" +
                      (dangling ? " (a symbolic link that points at nothing)" : ""));
    }
  }
  return p;
}

// The file name of an alias's default database: letters, digits, "_" and
// "-" are kept (lower-cased), anything else becomes "_", so that an alias
// can never name a path outside the data folder.
std::string DefaultFileName(const std::string& alias) {
  std::string name;
  for (char c : alias) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
    name += keep ? c : '_';
  }
  return Lower(name) + ".sqlite";
}

// Runs the script into a fresh SQLite file at `file`.
void CreateSqliteFile(const std::string& alias, const std::string& file, const std::string& script) {
  const std::string error = platform_internal::CreateSQLiteFile(file, SplitSqlScript(script, "sqlite"));
  if (!error.empty()) Fail(alias, "cannot create the default database " + file + ": " + error);
}

// Makes the folder and any missing folders above it, each open to the user
// alone (0700) whatever the umask; folders that are there stay as they are.
void MakePrivateFolders(const fs::path& folder, std::error_code& ec) {
  if (fs::is_directory(folder, ec)) return;
  ec.clear();
  const fs::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder) MakePrivateFolders(parent, ec);
  if (ec) return;
  if (mkdir(folder.c_str(), 0700) != 0) {
    if (errno != EEXIST) ec = std::error_code(errno, std::generic_category());
    return;
  }
  if (chmod(folder.c_str(), 0700) != 0) ec = std::error_code(errno, std::generic_category());
}

// True when the default database is there as a file. Anything else at its
// path (a symbolic link that points at nothing, a folder) is refused, as
// opening it would make a file somewhere else, or fail later and less
// clearly.
bool DefaultIsThere(const std::string& alias, const fs::path& file) {
  struct stat own {};
  if (lstat(file.c_str(), &own) != 0) {
    if (errno == ENOENT) return false;
    Fail(alias, "cannot use the default database " + file.string() + ": " + std::strerror(errno));
  }
  struct stat target {};
  if (stat(file.c_str(), &target) != 0) {
    if (S_ISLNK(own.st_mode) && (errno == ENOENT || errno == ENOTDIR))
      Fail(alias, "the default database " + file.string() +
                      " is a symbolic link that points at nothing; remove it or point it at a database");
    Fail(alias, "cannot use the default database " + file.string() + ": " + std::strerror(errno));
  }
  if (!S_ISREG(target.st_mode)) Fail(alias, "the default database " + file.string() + " is not a file");
  return true;
}

// Makes the default database of an alias when it does not exist yet. The
// database is made in a temporary file and then linked into place, so an
// interrupted first start never leaves a half-made database, and two
// programs starting at once both end up with the same complete file.
std::string ProvideDefault(const std::string& alias, const std::string& script) {
  const fs::path folder = DataFolderPath();
  const fs::path file = folder / DefaultFileName(alias);
  std::error_code ec;
  if (DefaultIsThere(alias, file)) return file.string();
  MakePrivateFolders(folder, ec);
  if (ec) Fail(alias, "cannot create the data folder " + folder.string() + ": " + ec.message());
  // Temporary files that an interrupted start left behind (older than ten
  // minutes, so that a start running now keeps its own) go first.
  const std::string prefix = "." + file.filename().string() + ".new-";
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    std::error_code timeError;
    const auto written = fs::last_write_time(entry.path(), timeError);
    if (name.rfind(prefix, 0) == 0 && !timeError &&
        fs::file_time_type::clock::now() - written > std::chrono::minutes(10))
      fs::remove(entry.path(), timeError);
  }
  std::string temp = (folder / (prefix + "XXXXXX")).string();
  int fd = mkstemp(temp.data());
  if (fd < 0) Fail(alias, "cannot create a file in " + folder.string() + ": " + std::strerror(errno));
  close(fd);
  try {
    CreateSqliteFile(alias, temp, script);
  } catch (...) {
    fs::remove(temp, ec);
    throw;
  }
  if (link(temp.c_str(), file.c_str()) != 0) {
    if (errno == EEXIST) {
      // Another start made it meanwhile, or put something else there.
      try {
        DefaultIsThere(alias, file);
      } catch (...) {
        fs::remove(temp, ec);
        throw;
      }
    } else if (rename(temp.c_str(), file.c_str()) != 0) {
      // A file system without hard links: rename, which is atomic as well.
      const std::string cause = std::strerror(errno);
      fs::remove(temp, ec);
      Fail(alias, "cannot create the default database " + file.string() + ": " + cause);
    }
  }
  fs::remove(temp, ec);
  return file.string();
}

}  // namespace

std::string AliasFilePath() {
  std::string explicitPath = Env("VORNIK_ALIASES");
  if (!explicitPath.empty()) return explicitPath;
  return XdgFolder("XDG_CONFIG_HOME", ".config") + "/vornik/aliases.ini";
}

std::string DataFolderPath() { return XdgFolder("XDG_DATA_HOME", ".local/share") + "/vornik"; }

void RegisterDefaultDatabase(const std::string& alias, const std::string& script) {
  Defaults& d = DefaultDatabases();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.scripts[UpperCase(alias)] = script;
}

std::vector<std::string> SplitSqlScript(const std::string& script, const std::string& driver) {
  std::vector<std::string> out;
  std::string current;
  std::string only;  // the driver that the statement is for alone
  std::istringstream in(script);
  std::string line;
  while (std::getline(in, line)) {
    std::string trimmed = Trim(line);
    if (trimmed.rfind("--@", 0) == 0) only = Trim(trimmed.substr(3));
    if (trimmed.rfind("--", 0) == 0) continue;
    if (!trimmed.empty() && trimmed.back() == ';') {
      std::size_t end = line.find_last_of(';');
      current += line.substr(0, end);
      std::string statement = Trim(current);
      if (!statement.empty() && (only.empty() || CompareText(only, driver) == 0)) out.push_back(statement);
      current.clear();
      only.clear();
    } else {
      current += line;
      current += '\n';
    }
  }
  std::string rest = Trim(current);
  if (!rest.empty()) out.push_back(rest);
  return out;
}

TAliasParams ResolveAlias(const std::string& alias) {
  if (alias.empty()) throw EDatabaseError("No database alias given");
  const std::string path = AliasFilePath();
  const bool named = !Env("VORNIK_ALIASES").empty();
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory)
    Fail(alias, "cannot read the alias file " + path + ": " + ec.message());
  // A file that is there decides: an alias that it lacks is an error, never
  // a quiet switch to the default database.
  if (fs::exists(status)) {
    if (!fs::is_regular_file(status)) Fail(alias, "the alias file " + path + " is not a file");
    Section section;
    std::vector<std::string> defined;
    int sectionLine = 0;
    if (ReadSection(alias, path, section, defined, sectionLine))
      return FromSection(alias, path, section, sectionLine);
    std::string list;
    for (const std::string& name : defined) list += (list.empty() ? "" : ", ") + Masked(name);
    Fail(alias, "unknown alias: the alias file " + path + " does not define it (" +
                    (list.empty() ? std::string("it defines no alias") : "it defines " + list) + ")");
  }
  if (named) Fail(alias, "the alias file " + path + " named by VORNIK_ALIASES does not exist");
  std::string script;
  {
    Defaults& d = DefaultDatabases();
    std::lock_guard<std::mutex> lock(d.mutex);
    auto it = d.scripts.find(UpperCase(alias));
    if (it == d.scripts.end())
      Fail(alias, "unknown alias: there is no alias file " + path + " that defines it");
    script = it->second;
  }
  TAliasParams p;
  p.name = alias;
  p.driver = "sqlite";
  p.database = ProvideDefault(alias, script);
  return p;
}
