// Loading large designs into a form on the offscreen platform: 100,000
// labels, a memo of 100,000 lines, and one label whose caption is 10 MB of
// text. Each figure stands beside its floor from the same run, the plain-Qt
// way of doing the same work: as many QLabels made and placed directly, the
// memo's whole text set in one call, the caption set in one call.
//
// Output, one line per figure ("name: value unit") and one per goal
// ("goal name: measured, target, met|missed"). "--count N" loads N labels
// and N memo lines instead of 100,000 (to compare with a slower build).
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

// Loads the design into a fresh form; returns the milliseconds it took.
double Load(const std::string& design) {
  TForm form(nullptr, "");
  const auto start = Clock::now();
  form.InitializeFormFromText(design, "bench.form");
  return MsSince(start);
}

double FloorLabels(int count) {
  const double scale = QGuiApplication::primaryScreen()->logicalDotsPerInch() / 120.0;
  const auto px = [scale](int design) { return static_cast<int>(design * scale + 0.5); };
  QWidget window;
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    auto* label = new QLabel(&window);
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromStdString("Label " + std::to_string(i)));
    label->setGeometry(px(LabelLeft(i)), px(LabelTop(i)), px(60), px(20));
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

double FloorCaption(const std::string& caption) {
  QLabel label;
  label.setTextFormat(Qt::PlainText);
  const auto start = Clock::now();
  label.setText(QString::fromStdString(caption));
  label.resize(label.sizeHint());
  return MsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int count = 100000;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--count") == 0) count = std::atoi(argv[i + 1]);
  if (count <= 0) bench::Die("--count takes a positive number");
  const std::string home = bench::TemporaryHome("vornik-design-bench");
  unsetenv("VORNIK_ALIASES");
  int status = 0;
  {
    TApplication app(argc, argv);
    const std::string labels = LabelsDesign(count);
    const std::string memo = MemoDesign(count);
    const std::string caption = Caption();
    const std::string captionDesign = CaptionDesign(caption);

    const double labelsMs = Load(labels);
    const double labelsFloor = FloorLabels(count);
    const double memoMs = Load(memo);
    const double memoFloor = FloorMemo(count);
    const double captionMs = Load(captionDesign);
    const double captionFloor = FloorCaption(caption);

    std::printf("design %d labels: %.1f ms\n", count, labelsMs);
    std::printf("floor %d QLabels made and placed: %.1f ms\n", count, labelsFloor);
    std::printf("design memo of %d lines: %.1f ms\n", count, memoMs);
    std::printf("floor QPlainTextEdit setPlainText of %d lines: %.1f ms\n", count, memoFloor);
    std::printf("design label with a 10 MB caption: %.1f ms\n", captionMs);
    std::printf("floor QLabel setText of 10 MB and its size: %.1f ms\n", captionFloor);
    std::printf("design size of the labels design: %.1f MB\n", labels.size() / 1048576.0);
    if (count == 100000) {
      Goal("labels_100k", labelsMs, " ms", 1000.0, labelsMs <= 1000.0);
      Goal("memo_lines_100k", memoMs, " ms", 1000.0, memoMs <= 1000.0);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return status;
}
