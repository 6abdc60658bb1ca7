// Loading large designs into a form on the offscreen platform: 100,000
// labels, a memo of 100,000 lines, and one label whose caption is 10 MB of
// text. Each figure stands beside its floor from the same run, the plain-Qt
// way of doing the same work: as many QLabels made and placed directly, the
// memo's whole text set in one call, the caption set in one call.
//
// Output, one line per figure ("name: value unit") and one per goal
// ("goal name: measured, target, met|missed"). "--count N" loads N labels
// and N memo lines instead of 100,000 (to compare with a slower build);
// "--only labels|memo|caption" loads that design alone (for a profiler).
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/BenchSupport.h"
#include "platform/Platform.h"

namespace {

using bench::Clock;
using bench::Goal;
using bench::MsSince;

constexpr std::size_t kCaptionBytes = 10 * 1024 * 1024;

// The label's place: a grid of 60 by 20 labels, within the design bounds.
int LabelLeft(int i) { return (i % 100) * 70; }
int LabelTop(int i) { return (i / 100) % 1000 * 25; }

std::string LabelsDesign(int count) {
  std::string d = "Bench: TForm\n  Bounds = 10, 10, 7000, 25000\n";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    d += "Label" + n + ": TLabel\n  Bounds = " + std::to_string(LabelLeft(i)) + ", " +
         std::to_string(LabelTop(i)) + ", 60, 20\n  Caption = \"Label " + n + "\"\n";
  }
  return d;
}

std::string MemoLine(int i) { return "line " + std::to_string(i) + " of the memo"; }

std::string MemoDesign(int lines) {
  std::string d = "Bench: TForm\nMemo1: TMemo\n  Bounds = 10, 10, 400, 300\n  Lines = ";
  for (int i = 0; i < lines; ++i) {
    if (i > 0) d += ",\n    ";
    d += "\"" + MemoLine(i) + "\"";
  }
  return d + "\n";
}

std::string Caption() {
  std::string caption;
  caption.reserve(kCaptionBytes);
  static const char words[] = "a caption of many words ";
  while (caption.size() + sizeof words - 1 <= kCaptionBytes) caption += words;
  caption.resize(kCaptionBytes, 'x');
  return caption;
}

std::string CaptionDesign(const std::string& caption) {
  return "Bench: TForm\nLabel1: TLabel\n  Bounds = 10, 10, 400, 20\n  Caption = \"" + caption + "\"\n";
}

struct Timing {
  double loadMs = 0;
  double destroyMs = 0;
};

// Loads the design into a fresh form, then destroys the form.
Timing Load(const std::string& design) {
  Timing t;
  auto* form = new TForm(nullptr, "");
  auto start = Clock::now();
  form->InitializeFormFromText(design, "bench.form");
  t.loadMs = MsSince(start);
  QApplication::processEvents();
  start = Clock::now();
  delete form;
  t.destroyMs = MsSince(start);
  return t;
}

// With `fit`, each label is also sized to its text, as a TLabel is (the
// size Qt's QLabel gives its text).
double FloorLabels(int count, bool fit) {
  const double scale = QGuiApplication::primaryScreen()->logicalDotsPerInch() / 120.0;
  const auto px = [scale](int design) { return static_cast<int>(design * scale + 0.5); };
  QWidget window;
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    auto* label = new QLabel(&window);
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromStdString("Label " + std::to_string(i)));
    label->setGeometry(px(LabelLeft(i)), px(LabelTop(i)), px(60), px(20));
    if (fit) label->resize(label->size().expandedTo(label->sizeHint()));
  }
  return MsSince(start);
}

double FloorMemo(int lines) {
  QPlainTextEdit memo;
  const auto start = Clock::now();
  std::string text;
  for (int i = 0; i < lines; ++i) {
    if (i > 0) text += '\n';
    text += MemoLine(i);
  }
  memo.setPlainText(QString::fromStdString(text));
  return MsSince(start);
}

// With `fit`, the label is also sized to the whole text by Qt.
double FloorCaption(const std::string& caption, bool fit) {
  QLabel label;
  label.setTextFormat(Qt::PlainText);
  const auto start = Clock::now();
  label.setText(QString::fromStdString(caption));
  if (fit) label.resize(label.sizeHint());
  return MsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int count = 100000;
  std::string only;  // "--only labels|memo|caption": that case alone (for a profiler)
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--count") == 0) count = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
  }
  if (count <= 0) bench::Die("--count takes a positive number");
  // Removed with all it holds when main returns.
  const vornik_test::TempFolder home = bench::TemporaryHome("vornik-design-bench");
  unsetenv("VORNIK_ALIASES");
  int status = 0;
  {
    TApplication app(argc, argv);
    const std::string labels = LabelsDesign(count);
    const std::string memo = MemoDesign(count);
    const std::string caption = Caption();
    const std::string captionDesign = CaptionDesign(caption);

    if (!only.empty()) {
      const Timing t = Load(only == "labels" ? labels : only == "memo" ? memo : captionDesign);
      std::printf("design %s: %.1f ms\n", only.c_str(), t.loadMs);
      return 0;
    }
    const Timing labelsT = Load(labels);
    const double labelsFloor = FloorLabels(count, false);
    const double labelsFitFloor = FloorLabels(count, true);
    const Timing memoT = Load(memo);
    const double memoFloor = FloorMemo(count);
    const Timing captionT = Load(captionDesign);
    const double captionFloor = FloorCaption(caption, false);
    const double captionFitFloor = FloorCaption(caption, true);
    const double labelsMs = labelsT.loadMs, memoMs = memoT.loadMs;

    std::printf("design %d labels: %.1f ms\n", count, labelsMs);
    std::printf("floor %d QLabels made, placed and captioned: %.1f ms\n", count, labelsFloor);
    std::printf("floor %d QLabels made, placed, captioned and sized to the text: %.1f ms\n", count,
                labelsFitFloor);
    std::printf("destroy the form of %d labels: %.1f ms\n", count, labelsT.destroyMs);
    std::printf("design memo of %d lines: %.1f ms\n", count, memoMs);
    std::printf("floor QPlainTextEdit setPlainText of %d lines: %.1f ms\n", count, memoFloor);
    std::printf("design label with a 10 MB caption: %.1f ms\n", captionT.loadMs);
    std::printf("floor QLabel setText of 10 MB: %.1f ms\n", captionFloor);
    std::printf("floor QLabel setText of 10 MB, sized to the whole text: %.1f ms\n", captionFitFloor);
    if (count == 100000) {
      Goal("labels_100k", labelsMs, " ms", 1000.0, labelsMs <= 1000.0);
      Goal("memo_lines_100k", memoMs, " ms", 1000.0, memoMs <= 1000.0);
    }
  }
  return status;
}
