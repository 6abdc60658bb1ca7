// Finding rows at a million rows, on SQLite and (when VORNIK_TEST_PG names
// a server) PostgreSQL, through the generated editor of a table whose
// foreign key names a row of a 1,000,000-row table:
//  - a keystroke in the lookup to its suggestions shown, without the index
//    that the README (and the design's note) gives and with it, and for a
//    text that few names contain (the search then reads the whole table);
//  - a keystroke in the filter over the 1,000,000-row list to the list
//    shown (a text that 1,000 rows contain);
//  - the name of a stored key shown when a row is shown.
// Each figure is printed next to its floor: the same statement through the
// sqlite3 C API or libpq, rows read and dropped.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "BenchSupport.h"
#include "FormGenerator.h"
#include "TableEditor.h"
#include "VornikpMain.h"
#include "platform/Platform.h"
#include "platform/Testing.h"

namespace {

using bench::Clock;
using bench::MsSince;

// The INSERT statements in main write this number out, so a change here needs the same change
// there. The stored key figure takes its keys modulo this value, and each key it asks for must
// exist.
constexpr int kRows = 1000000;

// The same statement on the engine's own client, run n times.
struct Floor {
  // Parameters are bound by position and all go as text, limits and keys too.
  std::function<void(const std::string& sql, const std::vector<std::string>& params)> run;
};

// The run's number goes to once, so that a caller can ask for something different in each run. No
// run is thrown away as a warm-up.
double Median(int n, const std::function<void(int)>& once) {
  std::vector<double> times;
  for (int i = 0; i < n; ++i) {
    const auto t = Clock::now();
    once(i);
    times.push_back(MsSince(t));
  }
  return bench::Median(times);
}

void Figure(const std::string& name, double ms, double floorMs) {
  std::printf("%s: %.3f ms\n%s floor: %.3f ms\n", name.c_str(), ms, name.c_str(), floorMs);
}

// What Measure needs to know of one engine. main fills one in per engine. The functions hold a
// copy of the connection's pointer, so the connection must stay open until Measure has returned.
struct EngineRun {
  std::string name;    // "sqlite", "postgresql"
  std::string alias;   // in the alias file
  std::function<void(const std::string&)> exec;
  Floor floor;
  // The statements as the editor runs them, with "?" or "$n".
  std::string prefixSql, containsSql, nameSql, filterSql, indexSql;
  // The indexes of a text in the middle of a name (album) and of the
  // listed column (track), as the README gives them; none: not measured.
  std::vector<std::string> searchIndexSql;
  // The statements with those indexes where they differ (SQLite's
  // full-text tables), else the same as without.
  std::string searchContainsSql, searchFilterSql, searchPhrase;
};

// Takes the figures of one engine in an order that matters: those without an index come first,
// since each index made here stays in the database for the rest of the run. For the same reason it
// can run once per freshly filled database, as a second CREATE INDEX of the same name would fail.
void Measure(EngineRun& r, const std::string& designFile) {
  // Declared first, so that it is still there when the end of the function looks for recorded
  // boxes.
  Testing::DialogRecorder boxes;
  VornikpCreateEditor(designFile);
  TTableEditor& e = *TableEditor;
  e.Show();
  Testing::ProcessEvents();
  // The three names must be those that the generated design gives its components for track. Edit3
  // holds the key and Lookup3 shows its name: the stored key figure sets the one and reads the
  // other.
  auto& lookup = *dynamic_cast<TLookupBox*>(e.FindComponent("Lookup3"));
  auto& filter = *dynamic_cast<TFilterBox*>(e.FindComponent("Filter1"));
  auto& key = *dynamic_cast<TEdit*>(e.FindComponent("Edit3"));
  const std::string tag = r.name + " ";

  // Times the last letter alone: reset puts the earlier text back and its events are handled
  // before the clock starts. The clock stops when TypeText returns, so work left for a later turn
  // of the event loop is not counted.
  auto timedType = [&](TControl& box, const std::function<void()>& reset, const std::string& letter, int n) {
    std::vector<double> times;
    for (int i = 0; i < n; ++i) {
      reset();
      Testing::ProcessEvents();
      const auto t = Clock::now();
      Testing::TypeText(box, letter);
      times.push_back(MsSince(t));
    }
    return bench::Median(times);
  };
  // The text is captured by value because callers pass a temporary string, while the box is
  // captured by reference.
  auto lookupFrom = [&](const std::string& before) { return [&lookup, before] { lookup.SetText(before); }; };
  // The names are Album 12, 120 to 129, 1200 to 1299 and so on up to 129999: 1 + 10 + 100 + 1,000
  // + 10,000 = 11,111.
  const std::string commonPrefix = "album 12";   // 11,111 names start with it
  // The name is Aqzar, row 777777 of album. It does not start with the text, so the search by
  // prefix finds nothing.
  const std::string rare = "qz";                 // in 1 name: read the whole table

  // Types "2" after "album 1". Far more names start with the text than the limit of 51, so the
  // prefix statement alone fills the list and the floor runs no other.
  auto suggestions = [&](const std::string& label) {
    const double ms = timedType(lookup, lookupFrom(commonPrefix.substr(0, commonPrefix.size() - 1)), "2", 7);
    const int shown = lookup.SuggestionCount();
    const double floorMs = Median(7, [&](int) { r.floor.run(r.prefixSql, {"album 12%", "51", "0"}); });
    Figure(tag + "lookup keystroke to suggestions " + label, ms, floorMs);
    std::printf("%slookup suggestions shown: %d\n", tag.c_str(), shown);
    return ms;
  };
  const double withoutIndex = suggestions("without index");
  // Made on the bench's own connection while the editor is open. It must come after the figure
  // above and before the ones below, which are labelled as having it.
  r.exec(r.indexSql);
  const double withIndex = suggestions("with index");
  {
    const double ms = timedType(lookup, lookupFrom(rare.substr(0, 1)), rare.substr(1), 5);
    // The floor runs both statements: the prefix one returns no row, and the other then looks for
    // one match in a million names without ever reaching its limit.
    const double floorMs = Median(5, [&](int) {
      r.floor.run(r.prefixSql, {"qz%", "51", "0"});
      r.floor.run(r.containsSql, {"%qz%", "qz%", "51", "0"});
    });
    Figure(tag + "lookup keystroke to suggestions, text few names contain, with index", ms, floorMs);
  }
  {
    // "album 199999": 1 name starts with it, shown at once; those that
    // contain it (none here: the whole table read) follow once the list
    // shows the first.
    const std::string few = "album 19999";
    // The first suggestions are shown when the box's search returns; the
    // rest come on a later turn of the event loop.
    const auto search = lookup.OnSearch;
    Clock::time_point shownAt;
    int first = 0;
    // Runs the editor's own search, then notes the time and the number of suggestions at its
    // return, which splits one keystroke into two figures.
    lookup.OnSearch = [&](TLookupBox& b, const std::string& text) {
      search(b, text);
      shownAt = Clock::now();
      first = b.SuggestionCount();
    };
    std::vector<double> firsts, rests;
    for (int i = 0; i < 5; ++i) {
      lookup.SetText(few);
      Testing::ProcessEvents();
      const auto t = Clock::now();
      Testing::TypeText(lookup, "9");
      // Turns the event loop until the box expects no more suggestions. The time after this wait
      // covers both parts, while shownAt marks the end of the first.
      Testing::WaitUntil([&] { return !lookup.MoreSuggestions(); }, 10000);
      rests.push_back(MsSince(t));
      firsts.push_back(std::chrono::duration<double, std::milli>(shownAt - t).count());
    }
    // The wrapper refers to variables of this block, so it must be gone from the box before the
    // block ends.
    lookup.OnSearch = search;
    const double ms = bench::Median(firsts);
    const double rest = bench::Median(rests);
    const double floorMs = Median(5, [&](int) { r.floor.run(r.prefixSql, {"album 199999%", "51", "0"}); });
    // The second limit is 50 because the prefix statement has already given one of the 51 rows: 51
    // - 1 = 50.
    const double restFloor = Median(5, [&](int) {
      r.floor.run(r.prefixSql, {"album 199999%", "51", "0"});
      r.floor.run(r.containsSql, {"%album 199999%", "album 199999%", "50", "0"});
    });
    Figure(tag + "lookup keystroke to the names that start with a text (" + std::to_string(first) + "), with index",
           ms, floorMs);
    Figure(tag + "lookup keystroke to those that contain it too (" + std::to_string(lookup.SuggestionCount()) +
               "), with index",
           rest, restFloor);
  }
  bench::Goal(tag + "lookup keystroke to suggestions (with index)", withIndex, "ms", 50.0, withIndex <= 50.0);
  std::printf("%slookup keystroke without index: %.3f ms (no goal)\n", tag.c_str(), withoutIndex);

  // The filter: "zebr" typed, then "a": 1,000 of the million rows.
  {
    // Every thousandth track is a Zebra, which gives 1,000,000 / 1,000 = 1,000 rows.
    const double ms = timedType(filter, [&] { filter.SetText("zebr"); }, "a", 5);
    const int listed = e.ListBox1->Items().Count();
    const double floorMs = Median(5, [&](int) { r.floor.run(r.filterSql, {"%zebra%"}); });
    Figure(tag + "filter keystroke to list shown", ms, floorMs);
    std::printf("%sfilter rows listed: %d (%s)\n", tag.c_str(), listed, filter.CountText().c_str());
    bench::Goal(tag + "filter keystroke to list shown", ms, "ms", 100.0, ms <= 100.0);
    filter.SetText("");
  }

  // A text in the middle of names only, of three letters ("qza", in 1
  // name), and the filter, without and with the indexes of a text in the
  // middle.
  auto middle = [&](const std::string& label, bool searched, TLookupBox& box) {
    // Three letters are the least that a trigram index can look up, which is why this text is one
    // longer than the rare text above.
    const double ms = timedType(box, [&box] { box.SetText("qz"); }, "a", 5);
    const int shown = box.SuggestionCount();
    const double floorMs = Median(5, [&](int) {
      r.floor.run(r.prefixSql, {"qza%", "51", "0"});
      // SQLite needs a different statement to use its full-text table. PostgreSQL's searchPhrase
      // is empty, so its floor keeps the same statement and leaves the use of the index to the
      // planner.
      if (searched && !r.searchPhrase.empty())
        r.floor.run(r.searchContainsSql, {"\"qza\"", "%qza%", "qza%", "51", "0"});
      else
        r.floor.run(r.containsSql, {"%qza%", "qza%", "51", "0"});
    });
    Figure(tag + "lookup keystroke to suggestions, 3 letters in the middle of 1 name, " + label, ms, floorMs);
    std::printf("%slookup suggestions shown (qza): %d\n", tag.c_str(), shown);
    return ms;
  };
  // Unlike middle, it has no flag for the indexes: where searchPhrase is set, its floor reads the
  // full-text table, so it must be called after the indexes are made.
  auto filtered = [&](const std::string& label, TFilterBox& box) {
    const double ms = timedType(box, [&box] { box.SetText("zebr"); }, "a", 5);
    const double floorMs = Median(5, [&](int) {
      if (r.searchPhrase.empty()) r.floor.run(r.filterSql, {"%zebra%"});
      else r.floor.run(r.searchFilterSql, {"\"zebra\"", "%zebra%"});
    });
    Figure(tag + "filter keystroke to list shown, " + label, ms, floorMs);
    box.SetText("");
    return ms;
  };
  // A stored key's name, as a row's key is shown.
  {
    // Steps of 4999 spread the keys over the table: 1, 5000, 9999 and so on up to 1 + 200 * 4999 =
    // 999801. No key comes twice, so no run can gain from an earlier one's row. The floor asks for
    // the same keys.
    const double ms = Median(201, [&](int i) { key.SetText(std::to_string(1 + (i * 4999) % kRows)); });
    // Part of the goal below, so that a quick run that shows no name does not count as met.
    const bool named = !lookup.Text().empty();
    const double floorMs = Median(201, [&](int i) { r.floor.run(r.nameSql, {std::to_string(1 + (i * 4999) % kRows)}); });
    Figure(tag + "stored key's name shown", ms, floorMs);
    bench::Goal(tag + "stored key's name shown", ms, "ms", 2.0, ms <= 2.0 && named);
  }
  if (!r.searchIndexSql.empty()) {
    // Has to be measured before the loop below makes the indexes, and on the first editor's
    // lookup.
    const double without = middle("without search index", false, lookup);
    const auto t = Clock::now();
    for (const std::string& sql : r.searchIndexSql) r.exec(sql);
    std::printf("%smaking the search indexes (2 x 1,000,000 rows): %.0f ms\n", tag.c_str(), MsSince(t));
    // The editor looks for SQLite's full-text tables when it opens.
    delete TableEditor;
    // From here on e, lookup, filter and key refer to a destroyed editor. Use TableEditor and the
    // two boxes found again below.
    TableEditor = nullptr;
    VornikpCreateEditor(designFile);
    TableEditor->Show();
    Testing::ProcessEvents();
    auto& lookupAgain = *dynamic_cast<TLookupBox*>(TableEditor->FindComponent("Lookup3"));
    auto& filterAgain = *dynamic_cast<TFilterBox*>(TableEditor->FindComponent("Filter1"));
    const double with = middle("with search index", true, lookupAgain);
    const double filterWith = filtered("with search index", filterAgain);
    const int listed = TableEditor->ListBox1->Items().Count();
    std::printf("%sfilter rows listed, with search index: %d (%s)\n", tag.c_str(), listed,
                filterAgain.CountText().c_str());

    std::printf("%slookup, 3 letters in the middle, without search index: %.3f ms (no goal)\n", tag.c_str(), without);
    bench::Goal(tag + "lookup keystroke to suggestions, text in the middle (with search index)", with, "ms", 50.0,
                with <= 50.0);
    bench::Goal(tag + "filter keystroke to list shown (with search index)", filterWith, "ms", 100.0,
                filterWith <= 100.0);
  }

  // A recorded box does not fail the bench, but it may mean that a figure above timed an error, so
  // the first one is shown.
  if (!boxes.boxes.empty()) std::fprintf(stderr, "warning: a box said: %s\n", boxes.boxes[0].text.c_str());
  // Deletes whichever editor is open, the second one if the search indexes were measured. The
  // pointer is cleared so that the next engine starts with none.
  delete TableEditor;
  TableEditor = nullptr;
}

// Shared by both engines. In SQLite a key declared INT rather than INTEGER is not the rowid, so
// the full-text statements join on rowid and not on albumid.
const char* kAlbums =
    "CREATE TABLE album (albumid INT NOT NULL PRIMARY KEY, title VARCHAR(60) NOT NULL)";
// The reference to album means that album is created first and, on PostgreSQL, dropped last.
const char* kTracks =
    "CREATE TABLE track (trackid INT NOT NULL PRIMARY KEY, name VARCHAR(60), albumid INT REFERENCES album (albumid))";

}  // namespace

int main(int argc, char** argv) {
  // Declared before the application and the connections, so it is destroyed after them.
  const vornik_test::TempFolder home = bench::TemporaryHome("vornik-lookup-bench");
  const std::string root = home.String();
  const std::string file = root + "/music.sqlite";
  const std::string aliases = root + "/aliases.ini";
  const char* pgServer = std::getenv("VORNIK_TEST_PG");
  const bool pg = pgServer && *pgServer;
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before anything reads it.
  std::ofstream(aliases) << "[TEST_DB]\ndriver = sqlite\ndatabase = \"" << file << "\"\n"
                         << (pg ? bench::PgAliasSection("PG_BENCH", pgServer) : "");
  setenv("VORNIK_ALIASES", aliases.c_str(), 1);
  // Must be set before TApplication is made, since Qt picks its platform then. The 0 keeps a value
  // that the caller has already set.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TApplication app(argc, argv);

  std::vector<EngineRun> runs;
  sqlite3* lite = nullptr;
  if (sqlite3_open(file.c_str(), &lite) != SQLITE_OK) bench::Die("cannot open " + file);
  {
    EngineRun r;
    r.name = "sqlite";
    r.alias = "TEST_DB";
    r.exec = [lite](const std::string& sql) {
      char* error = nullptr;
      if (sqlite3_exec(lite, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) bench::Die(error ? error : sql);
    };
    // Prepares the statement anew in each call, so the floor includes that cost. Asking for the
    // text of each column makes SQLite really fetch the values.
    r.floor.run = [lite](const std::string& sql, const std::vector<std::string>& params) {
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v2(lite, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) bench::Die(sqlite3_errmsg(lite));
      // SQLite numbers parameters from 1. It turns the text "51" into a number for the limit, and
      // a key's text into one for the comparison with the INT column.
      for (std::size_t i = 0; i < params.size(); ++i)
        sqlite3_bind_text(s, static_cast<int>(i + 1), params[i].c_str(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(s) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(s); ++c) (void)sqlite3_column_text(s, c);
      sqlite3_finalize(s);
    };
    // The same expression stands in the condition, in the order and in the index below. If one
    // changes without the others, the index no longer fits the statement.
    const std::string folded = "title COLLATE NOCASE";
    r.prefixSql = "select albumid, title from album where " + folded + " like ?1 escape '\\' order by " + folded +
                  ", albumid limit ?2 offset ?3";
    // The second pattern leaves out the names that the prefix statement has already returned, so
    // that no name is listed twice.
    r.containsSql = "select albumid, title from album where " + folded + " like ?1 escape '\\' and not " + folded +
                    " like ?2 escape '\\' order by " + folded + ", albumid limit ?3 offset ?4";
    r.nameSql = "select title from album where albumid = ?1";
    r.filterSql = "select * from track where name COLLATE NOCASE like ?1 escape '\\' order by name";
    r.indexSql = "CREATE INDEX album_title_lookup ON album (title COLLATE NOCASE, albumid)";
    for (const auto& [t, c] : {std::pair<std::string, std::string>{"album", "title"}, {"track", "name"}}) {
      const std::string x = t + "_" + c + "_search";
      // A full-text table with outside content does not keep the text itself, so forgetting a row
      // takes FTS5's 'delete' command with the old values.
      const std::string forget = "INSERT INTO " + x + " (" + x + ", rowid, " + c + ") VALUES ('delete', old.rowid, old." + c + ");";
      const std::string add = "INSERT INTO " + x + " (rowid, " + c + ") VALUES (new.rowid, new." + c + ");";
      r.searchIndexSql.push_back("CREATE VIRTUAL TABLE " + x + " USING fts5(" + c + ", content='" + t + "', tokenize='trigram')");
      r.searchIndexSql.push_back("CREATE TRIGGER " + x + "_insert AFTER INSERT ON " + t + " BEGIN " + add + " END");
      r.searchIndexSql.push_back("CREATE TRIGGER " + x + "_delete AFTER DELETE ON " + t + " BEGIN " + forget + " END");
      // An update forgets the old text before it adds the new one, since both have the same rowid.
      r.searchIndexSql.push_back("CREATE TRIGGER " + x + "_update AFTER UPDATE ON " + t + " BEGIN " + forget + " " + add + " END");
      // The triggers see later changes only. This reads in the million rows that are there
      // already.
      r.searchIndexSql.push_back("INSERT INTO " + x + " (" + x + ") VALUES ('rebuild')");
    }
    // Only tested for being empty or not; the text itself is never used.
    r.searchPhrase = "yes";
    const std::string in = "a.title COLLATE NOCASE";
    // In SQLite a cross join keeps the order of the tables, so the full-text match runs first and
    // album is read just for the rows it finds.
    r.searchContainsSql = "select a.albumid, a.title from album_title_search s cross join album a on a.rowid = s.rowid "
                          "where s.album_title_search match ?1 and " + in + " like ?2 escape '\\' and not " + in +
                          " like ?3 escape '\\' order by " + in + ", a.albumid limit ?4 offset ?5";
    r.searchFilterSql = "select * from track where track.rowid in (select rowid from track_name_search where "
                        "track_name_search match ?1) and name COLLATE NOCASE like ?2 escape '\\' order by name";
    r.exec(kAlbums);
    r.exec(kTracks);
    r.exec("BEGIN");
    r.exec("INSERT INTO album WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
           "SELECT i, CASE WHEN i = 777777 THEN 'Aqzar' ELSE 'Album ' || i END FROM n");
    // The album numbers run from 1 to 1,000,000 and each comes once, as 7 shares no factor with
    // 1,000,000: row 1 gets 8, the last row gets 1.
    r.exec("INSERT INTO track WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
           "SELECT i, CASE WHEN i % 1000 = 0 THEN 'Zebra ' || i ELSE 'Track ' || i END, 1 + (i * 7) % 1000000 FROM n");
    r.exec("CREATE INDEX track_name ON track (name)");
    // The editor opens the database on its own, and would not see the tables before this.
    r.exec("COMMIT");
    runs.push_back(std::move(r));
  }
  PGconn* pgc = nullptr;
  if (pg) {
    pgc = PQconnectdb(pgServer);
    if (PQstatus(pgc) != CONNECTION_OK) bench::Die(PQerrorMessage(pgc));
    EngineRun r;
    r.name = "postgresql";
    r.alias = "PG_BENCH";
    r.exec = [pgc](const std::string& sql) {
      PGresult* res = PQexec(pgc, sql.c_str());
      const ExecStatusType st = PQresultStatus(res);
      if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) bench::Die(PQerrorMessage(pgc));
      PQclear(res);
    };
    r.floor.run = [pgc](const std::string& sql, const std::vector<std::string>& params) {
      std::vector<const char*> values;
      // The pointers lead into params, which outlives the call. PQexecParams returns once the
      // whole result has arrived, so the floor includes its transfer.
      for (const std::string& p : params) values.push_back(p.c_str());
      PGresult* res = PQexecParams(pgc, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                                   nullptr, 0);
      if (PQresultStatus(res) != PGRES_TUPLES_OK) bench::Die(PQerrorMessage(pgc));
      PQclear(res);
    };
    // The "C" collation lets an ordinary index serve a LIKE with a fixed start. As with SQLite,
    // the index below must repeat the expression exactly.
    const std::string folded = "lower(title) COLLATE \"C\"";
    r.prefixSql = "select albumid, title from album where " + folded + " like lower($1) escape '\\' order by " + folded +
                  ", albumid limit $2 offset $3";
    r.containsSql = "select albumid, title from album where " + folded + " like lower($1) escape '\\' and not " +
                    folded + " like lower($2) escape '\\' order by " + folded + ", albumid limit $3 offset $4";
    r.nameSql = "select title from album where albumid = $1";
    r.filterSql = "select * from track where lower(name) COLLATE \"C\" like lower($1) escape '\\' order by name";
    r.indexSql = "CREATE INDEX album_title_lookup ON album ((lower(title) COLLATE \"C\"), albumid)";
    // The order counts: gin_trgm_ops comes with the extension, and ANALYZE after the indexes
    // gathers statistics on their expressions too.
    r.searchIndexSql = {"CREATE EXTENSION IF NOT EXISTS pg_trgm",
                        "CREATE INDEX album_title_search ON album USING gin ((lower(title) COLLATE \"C\") gin_trgm_ops)",
                        "CREATE INDEX track_name_search ON track USING gin ((lower(name) COLLATE \"C\") gin_trgm_ops)",
                        "ANALYZE album", "ANALYZE track"};
    // These tables live on the server and may be left from an earlier run, unlike the SQLite file
    // in its new folder. Whatever tables of these two names the connection finds are dropped, here
    // and at the end.
    r.exec("DROP TABLE IF EXISTS track");
    r.exec("DROP TABLE IF EXISTS album");
    r.exec(kAlbums);
    r.exec(kTracks);
    // The same rows as in SQLite, so that the texts searched for match equally many names.
    r.exec("INSERT INTO album SELECT i, CASE WHEN i = 777777 THEN 'Aqzar' ELSE 'Album ' || i END "
           "FROM generate_series(1, 1000000) i");
    r.exec("INSERT INTO track SELECT i, CASE WHEN i % 1000 = 0 THEN 'Zebra ' || i ELSE 'Track ' || i END, "
           "1 + (i * 7) % 1000000 FROM generate_series(1, 1000000) i");
    r.exec("CREATE INDEX track_name ON track (name)");
    // Gives the planner its statistics now, so that the plans do not depend on when the server
    // would gather them itself.
    r.exec("ANALYZE album");
    r.exec("ANALYZE track");
    runs.push_back(std::move(r));
  }

  for (EngineRun& r : runs) {
    const std::string designFile = root + "/" + r.name + ".form";
    std::string error;
    // The generator is given the alias and the table's name, so the alias file and the tables must
    // be in place by now. An exception ends the bench with its message.
    RunReportingExceptions([&] { std::ofstream(designFile) << GenerateEditorDesign(r.alias, "track").text; },
                           [&](const std::exception& e) { error = e.what(); });
    if (!error.empty()) bench::Die(error);
    Measure(r, designFile);
  }
  // Null when no server was named. The functions in runs still hold this pointer, so none of them
  // may be called after this.
  if (pgc) {
    PQclear(PQexec(pgc, "DROP TABLE IF EXISTS track"));
    PQclear(PQexec(pgc, "DROP TABLE IF EXISTS album"));
    PQfinish(pgc);
  }
  sqlite3_close(lite);
  return 0;
}
