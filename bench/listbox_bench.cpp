// Filling a list box with a million rows, one Items().Add at a time, up to
// the list's first paint, against the floor: the same rows handed at once
// to a QListView over a QStringListModel. Each case runs in a child process
// of its own (this program with "--case <name>"), so that the peak memory
// of one does not mix with the other's.
//
// Output, one line per figure ("name: value unit") and one per goal
// ("goal name: measured, target, met|missed").
#include <QApplication>
#include <QEvent>
#include <QListView>
#include <QScreen>
#include <QStringListModel>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/Platform.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kDesignWidth = 375, kDesignHeight = 500;  // design pixels

using bench::Clock;
using bench::Goal;
using bench::MsSince;
using bench::RunChild;
using bench::StatusKb;

// Rows of 10 to 40 letters and digits, the same sequence in every case.
class RowSource {
 public:
  void Next(std::string& out) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ";
    const int length = 10 + static_cast<int>(rng_() % 31);
    out.resize(static_cast<std::size_t>(length));
    for (char& c : out) c = alphabet[rng_() % (sizeof alphabet - 1)];
  }

 private:
  std::mt19937 rng_{20261222};
};

// Notes a paint of the list's viewport once the rows are in the model.
class PaintProbe : public QObject {
 public:
  explicit PaintProbe(QListView* view) : view_(view) { view->viewport()->installEventFilter(this); }
  bool painted = false;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint && view_->model() && view_->model()->rowCount() == kRows) painted = true;
    return false;
  }

 private:
  QListView* view_;
};

void WaitForPaint(PaintProbe& probe) {
  while (!probe.painted) QApplication::processEvents(QEventLoop::AllEvents, 50);
}

void SettleWindow() {
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
}

QListView* FindListView() {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* view = qobject_cast<QListView*>(w)) return view;
  return nullptr;
}

int RunListBoxCase(int argc, char** argv) {
  TApplication app(argc, argv);
  TForm form(nullptr);
  form.SetCaption("List box bench");
  form.SetBounds(0, 0, kDesignWidth + 40, kDesignHeight + 40);
  auto* list = new TListBox(&form);
  list->SetParent(&form);
  list->SetBounds(8, 8, kDesignWidth, kDesignHeight);
  form.Show();
  SettleWindow();
  QListView* view = FindListView();
  if (!view) return 2;
  PaintProbe probe(view);
  const long baseKb = StatusKb("VmRSS:");

  RowSource source;
  std::string row;
  const auto start = Clock::now();
  for (int i = 0; i < kRows; ++i) {
    source.Next(row);
    list->Items().Add(row);
  }
  WaitForPaint(probe);
  const double fillMs = MsSince(start);

  // Selecting the last row: the call itself, first time and typical.
  auto t = Clock::now();
  list->SetItemIndex(kRows - 1);
  const double firstSelectMs = MsSince(t);
  std::vector<double> selects;
  for (int i = 0; i < 101; ++i) {
    t = Clock::now();
    list->SetItemIndex(kRows - 1 - (i % 2));
    selects.push_back(MsSince(t));
  }
  const bool selected = list->ItemIndex() == kRows - 1;
  SettleWindow();

  std::printf("fill_ms=%.3f\nselect_first_ms=%.4f\nselect_median_ms=%.4f\nselected=%d\n", fillMs,
              firstSelectMs, bench::Median(selects), selected ? 1 : 0);
  std::printf("base_kb=%ld\npeak_kb=%ld\n", baseKb, StatusKb("VmHWM:"));
  return 0;
}

int RunFloorCase(int argc, char** argv) {
  QApplication app(argc, argv);
  const double scale = QGuiApplication::primaryScreen()->logicalDotsPerInch() / 120.0;
  QWidget window;
  window.setWindowTitle("List box bench floor");
  window.resize(static_cast<int>(std::lround((kDesignWidth + 40) * scale)),
                static_cast<int>(std::lround((kDesignHeight + 40) * scale)));
  auto* view = new QListView(&window);
  view->setGeometry(static_cast<int>(std::lround(8 * scale)), static_cast<int>(std::lround(8 * scale)),
                    static_cast<int>(std::lround(kDesignWidth * scale)),
                    static_cast<int>(std::lround(kDesignHeight * scale)));
  view->setUniformItemSizes(true);
  window.show();
  SettleWindow();
  PaintProbe probe(view);
  const long baseKb = StatusKb("VmRSS:");

  RowSource source;
  std::string row;
  const auto start = Clock::now();
  QStringList rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    source.Next(row);
    rows.append(QString::fromStdString(row));
  }
  auto* model = new QStringListModel(std::move(rows), view);
  view->setModel(model);
  WaitForPaint(probe);
  const double fillMs = MsSince(start);
  SettleWindow();

  std::printf("fill_ms=%.3f\nbase_kb=%ld\npeak_kb=%ld\n", fillMs, baseKb, StatusKb("VmHWM:"));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--case") == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (std::strcmp(argv[2], "listbox") == 0) return RunListBoxCase(argc, argv);
    if (std::strcmp(argv[2], "floor") == 0) return RunFloorCase(argc, argv);
    return 2;
  }

  // The cases never see the user's own folders.
  const vornik_test::TempFolder home = bench::TemporaryHome("vornik-bench");
  unsetenv("VORNIK_ALIASES");

  auto list = RunChild("listbox");
  auto floor = RunChild("floor");
  if (list.empty() || floor.empty() || list["selected"] != 1) {
    std::fprintf(stderr, "a benchmark case failed\n");
    return 1;
  }
  const double listMb = list["peak_kb"] / 1024.0, floorMb = floor["peak_kb"] / 1024.0;
  std::printf("listbox fill 1000000 rows to first paint: %.1f ms\n", list["fill_ms"]);
  std::printf("floor QStringListModel fill to first paint: %.1f ms\n", floor["fill_ms"]);
  std::printf("listbox select item 999999 (first): %.4f ms\n", list["select_first_ms"]);
  std::printf("listbox select item 999999 (median of 101): %.4f ms\n", list["select_median_ms"]);
  std::printf("listbox peak memory: %.1f MB\n", listMb);
  std::printf("floor peak memory: %.1f MB\n", floorMb);
  std::printf("listbox memory added by the rows: %.1f MB\n", (list["peak_kb"] - list["base_kb"]) / 1024.0);
  std::printf("floor memory added by the rows: %.1f MB\n", (floor["peak_kb"] - floor["base_kb"]) / 1024.0);

  const double fillRatio = list["fill_ms"] / floor["fill_ms"];
  const double memRatio = listMb / floorMb;
  const double select = std::max(list["select_first_ms"], list["select_median_ms"]);
  Goal("fill within 1.3x the floor", fillRatio, "x", 1.3, fillRatio <= 1.3);
  Goal("select item 999999 under 1 ms", select, " ms", 1.0, select < 1.0);
  Goal("peak memory within 1.5x the floor", memRatio, "x", 1.5, memRatio <= 1.5);
  return 0;
}
