#pragma once
// Database aliases: a name such as TEST_DB stands for a driver and a
// database, read from the alias file.
//
// The alias file is an INI file, one section per alias:
//
//   [TEST_DB]
//   driver = postgresql        ; or sqlite
//   database = vornik          ; the database name, or the SQLite file
//   host = /run/postgresql     ; a host name or a Unix socket folder
//   port = 5432                ; or a comma list, one port per host
//                              ; (host = a,b), as libpq takes them
//   user = alice
//   options = connect_timeout=5   ; passed to the driver as they stand
//
// Section names and keys ignore ASCII case; a line that starts with ";" or
// "#", and a ";" or "#" after white space, start a comment; a value in
// double quotes is taken as it stands. Any other key is refused. A relative
// SQLite file counts from the alias file's folder, and it must exist.
//
// It never holds a password: a PostgreSQL connection takes the password
// from libpq's own mechanisms (~/.pgpass, PGPASSFILE, service files). For
// PostgreSQL the options are read as libpq reads them, and a password that
// libpq would take from them or from a database given as a URI or as
// "key=value" settings is refused, as are options that libpq cannot read.
// Every fault in the file is reported with its line (a missing key with the
// section's line), and no message repeats a value that may be secret.
// The file is $VORNIK_ALIASES when that is set (it must then exist), else
// aliases.ini in the user's config folder ($XDG_CONFIG_HOME/vornik, by
// default ~/.config/vornik).

#include <string>
#include <vector>

struct TAliasParams {
  std::string name;
  std::string driver;    // "sqlite" or "postgresql"
  std::string database;
  std::string host;
  int port = 0;          // 0: the driver's default; the first of a list
  // A comma list of ports ("5432,5433"), as libpq takes one for a list of
  // hosts; empty when the alias gives one port or none.
  std::string ports;
  std::string user;
  std::string options;
};

// The path of the alias file (it need not exist).
std::string AliasFilePath();
// The user's data folder for the program ($XDG_DATA_HOME/vornik, by default
// ~/.local/share/vornik).
std::string DataFolderPath();

// Registers the default database of an alias: when the alias file does not
// define the alias, it is a SQLite file in the data folder, created from
// `script` (SQL statements separated by ";" at line ends) the first time it
// is needed.
void RegisterDefaultDatabase(const std::string& alias, const std::string& script);

// The statements of a script for the driver ("sqlite", "postgresql"): the
// text up to each line that ends in ";" (the ";" dropped); lines that hold
// only a "--" comment are left out. A statement after a line "--@" and a
// driver's name (such as "--@postgresql") is one for that driver only,
// left out for any other driver and for none; to psql it is a comment.
std::vector<std::string> SplitSqlScript(const std::string& script, const std::string& driver = "");

// Resolves an alias; raises EDatabaseError naming the alias and the cause
// (unknown alias, unreadable file, missing database file, a default
// database path that holds something other than a file, such as a
// symbolic link that points at nothing).
TAliasParams ResolveAlias(const std::string& alias);
