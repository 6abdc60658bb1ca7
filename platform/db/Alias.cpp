// Aliases: the alias file, the data folder and the default SQLite databases.
#include "Alias.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

// True when a text names a password as a connection setting would:
// "password" (so also "sslpassword") followed by "=", in any case and with
// blanks allowed before the "=" (a key of the options, or a parameter of a
// connection URI), or a connection URI whose user part holds a password
// ("postgresql://user:secret@host/db").
bool HoldsPassword(const std::string& text) {
  const std::string lower = Lower(text);
  const std::string word = "password";
  for (std::size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1)) {
    std::size_t after = at + word.size();
    while (after < lower.size() && (lower[after] == ' ' || lower[after] == '\t')) ++after;
    if (after < lower.size() && lower[after] == '=') return true;
  }
  for (std::size_t scheme = lower.find("://"); scheme != std::string::npos;
       scheme = lower.find("://", scheme + 3)) {
    const std::size_t start = scheme + 3;
    const std::size_t end = std::min(lower.find_first_of("/?#", start), lower.size());
    const std::string authority = lower.substr(start, end - start);
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos && authority.substr(0, at).find(':') != std::string::npos) return true;
  }
  return false;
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
// quotes. Returns false when the file has no such section.
//
// Written here rather than with QSettings: QSettings tells no line, which
// every refusal must name (a password among them), compares keys with case
// on Unix, and reads commas as lists and backslashes as escapes, which
// options and paths may hold as they stand.
bool ReadSection(const std::string& alias, const std::string& path, Section& out,
                 std::vector<std::string>& sections) {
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

TAliasParams FromSection(const std::string& alias, const std::string& path, const Section& section) {
  TAliasParams p;
  p.name = alias;
  for (const auto& [key, entry] : section) {
    const std::string where = path + " line " + std::to_string(entry.second);
    const std::string& value = entry.first;
    if (key == "password" || key == "passwd" || key == "pwd") {
      FailPassword(alias, where, "the \"" + key + "\" line");
    } else if (key == "driver") {
      p.driver = Lower(value);
    } else if (key == "database") {
      p.database = value;
    } else if (key == "host") {
      p.host = value;
    } else if (key == "port") {
      int port = 0;
      if (!TryStrToInt(value, port) || port < 1 || port > 65535)
        Fail(alias, where + ": the port must be a number from 1 to 65535, not \"" + value + "\"");
      p.port = port;
    } else if (key == "user") {
      p.user = value;
    } else if (key == "options") {
      if (HoldsPassword(value)) FailPassword(alias, where, "the password from the options");
      p.options = value;
    } else {
      Fail(alias, where + ": unknown key \"" + key +
                      "\" (known: driver, database, host, port, user, options)");
    }
  }
  if (p.driver.empty()) Fail(alias, path + ": the alias has no driver (sqlite or postgresql)");
  if (p.driver != "sqlite" && p.driver != "postgresql")
    Fail(alias, path + ": unknown driver \"" + p.driver + "\" (known: sqlite, postgresql)");
  // libpq reads a connection URI or "key=value" settings in place of a
  // database name, so a password could come in that way as well.
  if (p.driver == "postgresql" && HoldsPassword(p.database))
    FailPassword(alias, path + " line " + std::to_string(section.at("database").second),
                 "the password from the database");
  if (p.driver == "sqlite") {
    if (p.database.empty()) Fail(alias, path + ": a sqlite alias needs database = <file>");
    fs::path file(p.database);
    if (file.is_relative()) file = fs::path(path).parent_path() / file;
    p.database = file.lexically_normal().string();
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
      Fail(alias, "the SQLite database file " + p.database + " does not exist");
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

// Makes the default database of an alias when it does not exist yet. The
// database is made in a temporary file and then linked into place, so an
// interrupted first start never leaves a half-made database, and two
// programs starting at once both end up with the same complete file.
std::string ProvideDefault(const std::string& alias, const std::string& script) {
  const fs::path folder = DataFolderPath();
  const fs::path file = folder / DefaultFileName(alias);
  std::error_code ec;
  if (fs::is_regular_file(file, ec)) return file.string();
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
  if (link(temp.c_str(), file.c_str()) != 0 && errno != EEXIST) {
    // A file system without hard links: rename, which is atomic as well.
    if (rename(temp.c_str(), file.c_str()) != 0) {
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
    if (ReadSection(alias, path, section, defined)) return FromSection(alias, path, section);
    std::string list;
    for (const std::string& name : defined) list += (list.empty() ? "" : ", ") + name;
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
