#pragma once
// Shared pieces of the end-to-end tests: the two windows started as the
// program starts them, on a fresh sample database, and a neutral view of
// either window so that one table of cases covers both.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "Paramsql.h"
#include "TableEditor.h"
#include "Vornik.h"
#include "VornikpMain.h"
#include "platform/Testing.h"
#include "tests/db/TestDatabases.h"

namespace app_test {

using vornik_test::Engine;
using Rows = std::vector<std::vector<std::string>>;

// The sample rows by description: SEQNUM, CODE, DESCRIPTION.
inline const Rows kSampleByDescription = {
    {"3", "BOL-03", "Bolts"},  {"6", "CAB-06", "Cables"},  {"2", "GAD-02", "Gadgets"},
    {"4", "NUT-04", "Nuts"},   {"5", "SPR-05", "Springs"}, {"1", "WID-01", "Widgets"},
};

enum class Window { Form2, Form1 };

inline std::string WindowName(Window w) { return w == Window::Form2 ? "Form2" : "Form1"; }
// How test names and failure messages show a window.
inline void PrintTo(Window window, std::ostream* os) { *os << WindowName(window); }

// The controls of one editor window; both forms name them alike.
struct Editor {
  TDynSQLClass* form;
  TEdit* Edit1;
  TEdit* Edit2;
  TEdit* Edit3;
  TButton* NewCancel;
  TButton* AddUpdate;
  TButton* Delete;
  TListBox* ListBox1;
  TQuery* FillListBox;

  template <class F>
  static Editor Of(F* f) {
    return {f, f->Edit1, f->Edit2, f->Edit3, f->NewCancel, f->AddUpdate, f->Delete,
            f->ListBox1, f->FillListBox};
  }
  static Editor Of(Window w) { return w == Window::Form2 ? Of(Form2) : Of(Form1); }

  std::vector<std::string> Items() const {
    std::vector<std::string> out;
    TStrings& items = ListBox1->Items();
    for (int i = 0; i < items.Count(); ++i) out.push_back(items.Strings(i));
    return out;
  }
  // What the three edit boxes show.
  std::vector<std::string> Shown() const { return {Edit1->Text(), Edit2->Text(), Edit3->Text()}; }
};

// What the three boxes show right after each read of the list (when the
// list query's after-open handler has run), while this lives.
class ShownAfterReads {
 public:
  explicit ShownAfterReads(const Editor& e) : query_(*e.FillListBox), previous_(query_.AfterOpen) {
    query_.AfterOpen = [this, e](TObject* sender) {
      if (previous_) previous_(sender);
      shown.push_back(e.Shown());
    };
  }
  ~ShownAfterReads() { query_.AfterOpen = previous_; }
  ShownAfterReads(const ShownAfterReads&) = delete;
  ShownAfterReads& operator=(const ShownAfterReads&) = delete;

  std::vector<std::vector<std::string>> shown;

 private:
  TQuery& query_;
  TNotifyEvent previous_;
};

// Replaces the text of an edit box as a user would: click into it, delete
// what is there, type the new text.
inline void Retype(TForm& form, TEdit& edit, const std::string& text) {
  Testing::TypeText(edit, "");
  const std::size_t length = CharCount(edit.Text());
  for (std::size_t i = 0; i < length; ++i) Testing::PressKey(form, "Backspace");
  Testing::TypeText(edit, text);
}

// The descriptions of rows, in their order.
inline std::vector<std::string> Descriptions(const Rows& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r[2]);
  return out;
}

// Removes the windows that start-up created, also after a failed start.
inline void DestroyWindows() {
  delete Form1;
  Form1 = nullptr;
  delete Form2;
  Form2 = nullptr;
}

// A connection of the test's own to TEST_DB, beside the windows': another
// user of the table.
struct SecondSession {
  explicit SecondSession(const std::string& databaseName) : database(nullptr), query(nullptr) {
    database.SetAliasName("TEST_DB");
    database.SetDatabaseName(databaseName);
    database.SetLoginPrompt(false);
    query.SetDatabaseName(databaseName);
  }
  void Exec(const std::string& sql) {
    query.SQL().Clear();
    query.SQL().Add(sql);
    query.ExecSQL();
  }
  TDatabase database;
  TQuery query;
};

class AppTestBase {
 protected:
  // False (and the test skipped) when the engine is not available.
  bool StartDatabase(Engine engine, bool withSampleSchema = true) {
    db = vornik_test::TestDatabase::Create(engine, "TEST_DB", withSampleSchema);
    return db != nullptr;
  }
  void StartWindows() {
    VornikpCreateForms();
    Testing::ProcessEvents();
  }
  void StopAll() {
    DestroyWindows();
    db.reset();
  }
  // The change log's triggers on `table` (key column `key`), as the sample
  // script writes them for Table1; the one place to follow that script.
  void LogChanges(const std::string& table, const std::string& key) const {
    if (db->engine() == Engine::PostgreSQL) {
      db->Exec("CREATE TRIGGER " + table + "Changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON " + table +
               " FOR EACH STATEMENT EXECUTE FUNCTION vornik_notify_change()");
      for (const char* op : {"Insert", "Update", "Delete"})
        db->Exec("CREATE TRIGGER " + table + "Logged" + op + " AFTER " + op + " ON " + table +
                 " FOR EACH ROW EXECUTE FUNCTION vornik_log_change('" + key + "')");
      db->Exec("CREATE TRIGGER " + table + "LoggedTruncate AFTER TRUNCATE ON " + table +
               " FOR EACH STATEMENT EXECUTE FUNCTION vornik_log_change()");
      return;
    }
    const std::string log = "INSERT INTO vornik_change_log (tab, k1) ";
    db->Exec("CREATE TRIGGER " + table + "LoggedInsert AFTER INSERT ON " + table + " BEGIN " + log + "VALUES ('" +
             table + "', NEW." + key + "); END");
    db->Exec("CREATE TRIGGER " + table + "LoggedUpdate AFTER UPDATE ON " + table + " BEGIN " + log + "VALUES ('" +
             table + "', OLD." + key + "); " + log + "SELECT '" + table + "', NEW." + key + " WHERE NEW." + key +
             " IS NOT OLD." + key + "; END");
    db->Exec("CREATE TRIGGER " + table + "LoggedDelete AFTER DELETE ON " + table + " BEGIN " + log + "VALUES ('" +
             table + "', OLD." + key + "); END");
  }
  // Makes the database refuse a code that the schema cannot tell it
  // refuses: a CHECK on PostgreSQL, triggers on SQLite, which cannot add
  // a CHECK to a table.
  void RefuseCode(const std::string& code) const {
    if (db->engine() == Engine::PostgreSQL) {
      db->Exec("ALTER TABLE Table1 ADD CONSTRAINT refused_code CHECK (CODE <> '" + code + "')");
      return;
    }
    for (const char* when : {"INSERT", "UPDATE"})
      db->Exec(std::string("CREATE TRIGGER refuse_on_") + when + " BEFORE " + when +
               " ON Table1 WHEN NEW.CODE = '" + code +
               "' BEGIN SELECT RAISE(ABORT, 'CHECK constraint failed: refused_code'); END");
  }
  Rows TableByKey() const {
    return db->Rows("select SEQNUM, CODE, DESCRIPTION from Table1 order by SEQNUM");
  }
  Rows TableByDescription() const {
    return db->Rows("select SEQNUM, CODE, DESCRIPTION from Table1 order by DESCRIPTION, SEQNUM");
  }

  std::unique_ptr<vornik_test::TestDatabase> db;
  Testing::DialogRecorder boxes;
};

// A generated editor's test on each engine: the database, and the editor
// (TableEditor) that a test opens, ended after it.
class GeneratedEditorTest : public ::testing::TestWithParam<Engine>, protected AppTestBase {
 protected:
  void SetUp() override {
    if (!StartDatabase(GetParam())) GTEST_SKIP() << vornik_test::kNoPostgres;
  }
  void TearDown() override {
    delete TableEditor;
    TableEditor = nullptr;
    StopAll();
  }
  // The editor's list, line by line.
  static std::vector<std::string> Items(TTableEditor& e) {
    std::vector<std::string> out;
    for (int i = 0; i < e.ListBox1->Items().Count(); ++i) out.push_back(e.ListBox1->Items().Strings(i));
    return out;
  }
};

}  // namespace app_test
