// The list box's view over a million rows: its first show until painted,
// the memory it adds to the rows, and single rows inserted, removed and
// moved in the list's middle, each until the view has painted again.
// Floors, from the same run: the same model changes with no view on the
// model (what the model itself costs) plus a repaint of the view and its
// scroll bar with no change, and a show of the view over a hundred rows (a screenful, so
// that the floor paints as many rows). Qt's QListView with uniform item sizes is measured beside them for
// comparison. Each case runs in a child process of its own (this program
// with "--case <name>"), so that memory figures do not mix.
//
// Output, one line per figure ("name: value unit") and one per goal
// ("goal name: measured, target, met|missed").
#include <QApplication>
#include <QEvent>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/internal/RowListView.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kChanges = 101;  // of each kind
constexpr int kFewRows = 100;

using bench::Clock;
using bench::Goal;
using bench::MsSince;
using bench::RunChild;
using bench::StatusKb;

// Notes each paint of a viewport.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* viewport) { viewport->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
  long paints = 0;
};

// Runs the event loop until the viewport has painted again (or, with no
// viewport, until no event is left).
void UntilPainted(PaintCounter* counter) {
  if (!counter) {
    QApplication::processEvents();
    return;
  }
  const long before = counter->paints;
  const auto start = Clock::now();
  while (counter->paints == before && MsSince(start) < 10000) QApplication::processEvents(QEventLoop::AllEvents, 5);
  if (counter->paints == before) bench::Die("the view did not paint");
}

QStringList Rows(int count) {
  QStringList rows;
  rows.reserve(count);
  for (int i = 0; i < count; ++i) rows << QStringLiteral("row %1 of the list").arg(i);
  return rows;
}

// kind: "model" (no view), "rowview" (the list box's), "qtview" (QListView
// with uniform item sizes); few: over kFewRows rows.
int RunCase(int argc, char** argv, const std::string& kind, bool few) {
  QApplication app(argc, argv);
  QStringListModel model(Rows(few ? kFewRows : kRows));
  std::unique_ptr<QListView> view;
  if (kind == "rowview") view = std::make_unique<platform_internal::RowListView>();
  else if (kind == "qtview") {
    view = std::make_unique<QListView>();
    view->setUniformItemSizes(true);
  }
  std::unique_ptr<PaintCounter> counter;
  double showMs = 0;
  const long beforeKb = StatusKb("VmRSS:");
  if (view) {
    view->resize(400, 500);
    counter = std::make_unique<PaintCounter>(view->viewport());
    const auto start = Clock::now();
    view->setModel(&model);
    view->show();
    UntilPainted(counter.get());
    showMs = MsSince(start);
  }
  const long viewKb = StatusKb("VmRSS:") - beforeKb;
  std::printf("show_ms=%.3f\nview_kb=%ld\n", showMs, viewKb);
  if (few) return 0;
  if (view) view->verticalScrollBar()->setValue(kRows / 2 - 5);
  // The floor of a change until painted: a repaint with no change, of the
  // rows and of the scroll bar (which shows the number of rows).
  std::vector<double> repaints;
  for (int i = 0; view && i < kChanges; ++i) {
    const auto t = Clock::now();
    view->viewport()->update();
    view->verticalScrollBar()->update();
    UntilPainted(counter.get());
    repaints.push_back(MsSince(t));
  }
  if (view) std::printf("repaint_ms=%.4f\n", bench::Median(repaints));

  // One row at a time in the middle, in sight of the view: inserted,
  // moved down past the rows in sight, and removed.
  std::vector<double> inserts, moves, removals;
  const int middle = kRows / 2;
  for (int i = 0; i < kChanges; ++i) {
    auto t = Clock::now();
    model.insertRows(middle, 1);
    UntilPainted(counter.get());
    inserts.push_back(MsSince(t));
    t = Clock::now();
    model.moveRows(QModelIndex(), middle, 1, QModelIndex(), middle + 100);
    UntilPainted(counter.get());
    moves.push_back(MsSince(t));
    t = Clock::now();
    model.removeRows(middle + 99, 1);
    UntilPainted(counter.get());
    removals.push_back(MsSince(t));
  }
  if (model.rowCount() != kRows) bench::Die("the changes did not leave the rows as they were");
  std::printf("insert_ms=%.4f\nmove_ms=%.4f\nremove_ms=%.4f\n", bench::Median(inserts), bench::Median(moves),
              bench::Median(removals));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--case") == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string kind = argv[2];
    const bool few = kind.size() > 4 && kind.compare(kind.size() - 4, 4, "-few") == 0;
    if (few) kind.resize(kind.size() - 4);
    if (kind != "model" && kind != "rowview" && kind != "qtview") return 2;
    return RunCase(argc, argv, kind, few);
  }
  if (argc > 1) {
    std::fprintf(stderr, "usage: listview_bench\n");
    return 2;
  }
  auto run = [](const char* name) {
    auto values = RunChild(name);
    if (values.empty()) bench::Die(std::string("the case ") + name + " failed");
    return values;
  };
  auto model = run("model"), rows = run("rowview"), few = run("rowview-few"), qt = run("qtview");
  const std::string at = " at " + std::to_string(kRows) + " rows";
  const std::string over = " over " + std::to_string(kFewRows) + " rows";
  const char* qtName = "QListView (uniform item sizes), for comparison";

  std::printf("floor show of the list box's view%s until painted: %.1f ms\n", over.c_str(), few["show_ms"]);
  std::printf("list box's view: show until painted%s: %.1f ms\n", at.c_str(), rows["show_ms"]);
  std::printf("%s: show until painted%s: %.1f ms\n", qtName, at.c_str(), qt["show_ms"]);
  std::printf("floor memory the list box's view%s adds: %.1f MB\n", over.c_str(), few["view_kb"] / 1024.0);
  std::printf("list box's view: memory it adds to the rows%s: %.1f MB\n", at.c_str(), rows["view_kb"] / 1024.0);
  std::printf("%s: memory it adds to the rows%s: %.1f MB\n", qtName, at.c_str(), qt["view_kb"] / 1024.0);
  std::printf("floor repaint of the list box's view and its scroll bar with no change%s: %.3f ms\n", at.c_str(), rows["repaint_ms"]);
  std::printf("%s: repaint of the view and its scroll bar with no change%s: %.3f ms\n", qtName, at.c_str(), qt["repaint_ms"]);
  for (const char* change : {"insert", "move", "remove"}) {
    const std::string key = std::string(change) + "_ms";
    std::printf("floor one row's %s in the middle, the model alone%s: %.3f ms\n", change, at.c_str(), model[key]);
    std::printf("list box's view: one row's %s in the middle until painted%s: %.3f ms\n", change, at.c_str(),
                rows[key]);
    std::printf("%s: one row's %s in the middle until painted%s: %.3f ms\n", qtName, change, at.c_str(), qt[key]);
  }

  // The view's own share: what it costs beyond the floors, which the number
  // of rows must not raise (a relayout of a million rows takes tens of ms).
  const double showExtra = rows["show_ms"] - few["show_ms"];
  Goal("list box's view: show" + at + " beyond the show" + over, showExtra, " ms", 5.0, showExtra <= 5.0);
  const double memoryExtra = (rows["view_kb"] - few["view_kb"]) / 1024.0;
  Goal("list box's view: memory" + at + " beyond the view" + over, memoryExtra, " MB", 1.0, memoryExtra <= 1.0);
  for (const char* change : {"insert", "move", "remove"}) {
    const std::string key = std::string(change) + "_ms";
    const double extra = rows[key] - model[key] - rows["repaint_ms"];
    Goal(std::string("list box's view: one row's ") + change + " in the middle" + at +
             " beyond the model's own and a repaint",
         extra, " ms", 1.0, extra <= 1.0);
  }
  return 0;
}
