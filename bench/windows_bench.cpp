// The two editor windows on a Table1 of a million rows (SQLite, offscreen):
// start-up until both windows show their first row, an Add until the list
// is rebuilt and shown, a click on the last item until its row is in the
// edit boxes, and peak memory; beside them the floor, a plain forward-only
// Qt walk of the list query. Each case runs in a child process of its own
// (this program with "--case <name>"), so that the peak memory of one does
// not mix with the other's.
//
// Output, one line per figure ("name: value unit") and one per goal
// ("goal name: measured, target, met|missed").
#include <QApplication>
#include <QEvent>
#include <QListView>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Paramsql.h"
#include "SampleDatabase.h"
#include "Vornik.h"
#include "VornikpMain.h"
#include "bench/BenchSupport.h"
#include "platform/Testing.h"
#include "platform/Vcl.h"

namespace {

constexpr int kRows = 1000000;
const char* const kListQuery = "select * from Table1 order by Description";

using bench::Clock;
using bench::Goal;
using bench::MsSince;
using bench::RunChild;
using bench::StatusKb;

// Fills the SQLite file with the sample schema and a million rows of
// random codes and descriptions, the same rows on every run.
bool MakeDatabase(const std::string& file) {
  QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench-setup");
  db.setDatabaseName(QString::fromStdString(file));
  if (!db.open()) return false;
  QSqlQuery q(db);
  for (const std::string& statement : SplitSqlScript(kSampleDatabaseScript))
    if (!q.exec(QString::fromStdString(statement))) return false;
  q.exec("DELETE FROM Table1");
  db.transaction();
  q.prepare("INSERT INTO Table1 (SEQNUM, CODE, DESCRIPTION) VALUES (?, ?, ?)");
  std::mt19937 rng(20261222);
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ";
  auto text = [&](int minLength, int maxLength) {
    std::string s(static_cast<std::size_t>(minLength + static_cast<int>(rng() % (maxLength - minLength + 1))), ' ');
    for (char& c : s) c = alphabet[rng() % (sizeof alphabet - 1)];
    return QString::fromStdString(s);
  };
  for (int i = 1; i <= kRows; ++i) {
    q.bindValue(0, i);
    q.bindValue(1, text(4, 20));
    q.bindValue(2, text(10, 50));
    if (!q.exec()) return false;
  }
  return db.commit();
}

QListView* ListViewOf(const QString& caption) {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* view = qobject_cast<QListView*>(w))
      if (view->window()->windowTitle() == caption) return view;
  return nullptr;
}

// Notes each paint of a list's viewport.
class PaintProbe : public QObject {
 public:
  explicit PaintProbe(QListView* view) { view->viewport()->installEventFilter(this); }
  bool painted = false;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted = true;
    return false;
  }
};

// Lets the toolkit run until every probe has seen a paint.
void WaitForPaints(const std::vector<PaintProbe*>& probes) {
  auto all = [&] {
    return std::all_of(probes.begin(), probes.end(), [](PaintProbe* p) { return p->painted; });
  };
  const auto start = Clock::now();
  while (!all() && MsSince(start) < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void Settle() {
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
}

bool ShowsFirstRow(TListBox* list, TEdit* edit3) {
  return list->ItemIndex() == 0 && list->Items().Count() > 0 &&
         edit3->Text() == list->Items().Strings(0);
}

int RunWindowsCase(int argc, char** argv) {
  TApplication app(argc, argv);
  Testing::DialogRecorder boxes;  // a box would stop the clock; none is expected

  // Start-up as the program does it, then the message loop's first step:
  // it shows the main form.
  const auto start = Clock::now();
  VornikpCreateForms();
  Form2->Show();
  QListView* view2 = ListViewOf("Vesk's SQL Demo 1");
  QListView* view1 = ListViewOf("Vesk's SQL Demo 2");
  if (!view1 || !view2) return 3;
  PaintProbe probe2(view2), probe1(view1);
  WaitForPaints({&probe2, &probe1});
  const double startMs = MsSince(start);
  const bool firstRows = ShowsFirstRow(Form2->ListBox1, Form2->Edit3) &&
                         ShowsFirstRow(Form1->ListBox1, Form1->Edit3) &&
                         Form2->ListBox1->Items().Count() == kRows &&
                         Form1->ListBox1->Items().Count() == kRows;
  Settle();

  // An Add in each window, from the click on Add until the rebuilt list
  // has been painted.
  auto add = [&](auto* form, QListView* view, const char* code, const char* description,
                 int expectedItems) {
    Testing::Activate(*form);
    Testing::Click(*form->NewCancel);
    Testing::TypeText(*form->Edit2, code);
    Testing::TypeText(*form->Edit3, description);
    Settle();
    PaintProbe probe(view);
    const auto t = Clock::now();
    Testing::Click(*form->AddUpdate);
    WaitForPaints({&probe});
    const double ms = MsSince(t);
    const bool ok = form->ListBox1->Items().Count() == expectedItems;
    Testing::Click(*form->NewCancel);  // back to browse mode: one more rebuild
    Settle();
    return std::make_pair(ms, ok);
  };
  const auto [add2Ms, add2Ok] = add(Form2, view2, "BENCH-1", "aaaa bench row one", kRows + 1);
  const auto [add1Ms, add1Ok] = add(Form1, view1, "BENCH-2", "aaaa bench row two", kRows + 2);

  // A click on the last item until its row is in the edit boxes: the first
  // click, and the slowest of a few more.
  auto click = [&](auto* form) {
    Testing::Activate(*form);
    const int last = form->ListBox1->Items().Count() - 1;
    Testing::ClickItem(*form->ListBox1, last - 1);
    Settle();
    std::vector<double> times;
    bool ok = true;
    for (int i = 0; i < 5; ++i) {
      const int target = i % 2 == 0 ? last : last - 1;
      const auto t = Clock::now();
      Testing::ClickItem(*form->ListBox1, target);
      times.push_back(MsSince(t));
      ok = ok && form->ListBox1->ItemIndex() == target &&
           form->Edit3->Text() == form->ListBox1->Items().Strings(target) && !form->Edit1->Text().empty();
      Settle();
    }
    return std::make_tuple(times.front(), *std::max_element(times.begin(), times.end()), ok);
  };
  const auto [click2First, click2Max, click2Ok] = click(Form2);
  const auto [click1First, click1Max, click1Ok] = click(Form1);

  std::printf("start_ms=%.3f\nfirst_rows=%d\n", startMs, firstRows ? 1 : 0);
  std::printf("add2_ms=%.3f\nadd1_ms=%.3f\nadds_ok=%d\n", add2Ms, add1Ms, add2Ok && add1Ok ? 1 : 0);
  std::printf("click2_first_ms=%.3f\nclick2_max_ms=%.3f\nclick1_first_ms=%.3f\nclick1_max_ms=%.3f\n",
              click2First, click2Max, click1First, click1Max);
  std::printf("clicks_ok=%d\nboxes=%zu\npeak_kb=%ld\n", click2Ok && click1Ok ? 1 : 0, boxes.boxes.size(),
              StatusKb("VmHWM:"));
  delete Form1;
  Form1 = nullptr;
  delete Form2;
  Form2 = nullptr;
  return 0;
}

// The floor: the list query walked forward only with plain Qt, each row's
// description collected as the list needs it. The best of three walks.
int RunFloorCase(int argc, char** argv, const std::string& file) {
  QApplication app(argc, argv);
  QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench-floor");
  db.setDatabaseName(QString::fromStdString(file));
  if (!db.open()) return 3;
  double best = 1e300;
  int rows = 0;
  for (int round = 0; round < 3; ++round) {
    const auto t = Clock::now();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(kListQuery)) return 4;
    QStringList descriptions;
    while (q.next()) {
      (void)q.value(0);
      (void)q.value(1);
      descriptions.append(q.value(2).toString());
    }
    best = std::min(best, MsSince(t));
    rows = static_cast<int>(descriptions.size());
  }
  std::printf("walk_ms=%.3f\nrows=%d\npeak_kb=%ld\n", best, rows, StatusKb("VmHWM:"));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* dbFile = std::getenv("VORNIK_BENCH_DB");
  if (argc >= 3 && std::strcmp(argv[1], "--case") == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (std::strcmp(argv[2], "windows") == 0) return RunWindowsCase(argc, argv);
    if (std::strcmp(argv[2], "floor") == 0 && dbFile) return RunFloorCase(argc, argv, dbFile);
    return 2;
  }

  // Everything lives in a temporary folder: the user's folders are never
  // touched, and TEST_DB is the million-row file through an alias file.
  const std::string root = bench::TemporaryHome("vornik-bench");
  const std::string file = root + "/table1.sqlite";
  const std::string aliases = root + "/aliases.ini";
  std::ofstream(aliases) << "[TEST_DB]\ndriver = sqlite\ndatabase = \"" << file << "\"\n";
  setenv("VORNIK_ALIASES", aliases.c_str(), 1);
  setenv("VORNIK_BENCH_DB", file.c_str(), 1);

  bool made = false;
  {
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QCoreApplication setup(qtArgc, qtArgv);
    const auto t = Clock::now();
    made = MakeDatabase(file);
    std::printf("making Table1 of %d rows: %.0f ms\n", kRows, MsSince(t));
  }
  QSqlDatabase::removeDatabase("bench-setup");
  if (!made) {
    std::fprintf(stderr, "could not make the million-row database\n");
    return 1;
  }

  auto floor = RunChild("floor");
  auto win = RunChild("windows");
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  if (floor.empty() || win.empty() || floor["rows"] != kRows) {
    std::fprintf(stderr, "a benchmark case failed\n");
    return 1;
  }
  if (win["first_rows"] != 1 || win["adds_ok"] != 1 || win["clicks_ok"] != 1 || win["boxes"] != 0)
    std::fprintf(stderr, "warning: the windows did not show what they should (first rows %g, adds %g, "
                 "clicks %g, boxes %g)\n", win["first_rows"], win["adds_ok"], win["clicks_ok"], win["boxes"]);

  const double walk = floor["walk_ms"];
  // Start-up rebuilds four lists: Form1 opens its list while it loads and
  // again in its creation handler, Form2 opens its list twice in its
  // creation handler.
  const double startPerRebuild = win["start_ms"] / 4.0;
  const double click = std::max(win["click2_max_ms"], win["click1_max_ms"]);
  const double peakMb = win["peak_kb"] / 1024.0;

  std::printf("floor forward-only walk of the list query: %.1f ms\n", walk);
  std::printf("start-up until both windows show their first row: %.1f ms\n", win["start_ms"]);
  std::printf("start-up per list rebuild (4 rebuilds): %.1f ms\n", startPerRebuild);
  std::printf("add in Form2 until its list is rebuilt and shown: %.1f ms\n", win["add2_ms"]);
  std::printf("add in Form1 until its list is rebuilt and shown: %.1f ms\n", win["add1_ms"]);
  std::printf("click on the last item of Form2, first: %.3f ms\n", win["click2_first_ms"]);
  std::printf("click on the last item of Form2, slowest of 5: %.3f ms\n", win["click2_max_ms"]);
  std::printf("click on the last item of Form1, first: %.3f ms\n", win["click1_first_ms"]);
  std::printf("click on the last item of Form1, slowest of 5: %.3f ms\n", win["click1_max_ms"]);
  std::printf("peak memory of both windows: %.1f MB\n", peakMb);
  std::printf("floor peak memory: %.1f MB\n", floor["peak_kb"] / 1024.0);

  Goal("start-up rebuild within 1.5x the floor", startPerRebuild / walk, "x", 1.5,
       startPerRebuild <= 1.5 * walk);
  Goal("Form2 add rebuild within 1.5x the floor", win["add2_ms"] / walk, "x", 1.5,
       win["add2_ms"] <= 1.5 * walk);
  Goal("Form1 add rebuild within 1.5x the floor", win["add1_ms"] / walk, "x", 1.5,
       win["add1_ms"] <= 1.5 * walk);
  Goal("click on the last item under 16 ms", click, " ms", 16.0, click < 16.0);
  Goal("peak memory under 400 MB", peakMb, " MB", 400.0, peakMb < 400.0);
  return 0;
}
