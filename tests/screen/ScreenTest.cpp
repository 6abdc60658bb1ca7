// The real program on a virtual X server with the real platform plugin:
// both windows come up with their captions, and a screenshot shows them;
// a generated editor grows with its window.
//
// VORNIK_SCREENSHOT names a file to keep the screenshot in; otherwise it
// stays in the test's temporary folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// The standard output of a shell command, and its exit status.
std::string Output(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int rc = pclose(pipe);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

bool OnPath(const std::string& program) {
  int status = 0;
  Output("command -v " + program + " >/dev/null 2>&1", &status);
  return status == 0;
}

// Starts a program with the given environment changes; returns its pid.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& set,
            const std::vector<std::string>& unset, int keepFd = -1) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  for (const std::string& name : unset) unsetenv(name.c_str());
  for (const std::string& assignment : set) putenv(const_cast<char*>(assignment.c_str()));
  // Only the pipe that the child must write to stays open.
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keepFd) close(fd);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

bool Running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 50 && Running(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (Running(pid)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

fs::path ProgramPath() {
  // The test program lives in <build>/tests, the program in <build>/app.
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "vornikp";
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh test)";
    for (const char* tool : {"xwininfo", "xprop", "xwd", "convert"})
      ASSERT_TRUE(OnPath(tool)) << tool << " is missing (scripts/install-deps.sh test)";
    ASSERT_TRUE(fs::exists(ProgramPath())) << ProgramPath();
    vornik_test::MakeUserFolders(folder_.Path());
  }
  void TearDown() override {
    Stop(program_);
    Stop(server_);
  }

  // Starts Xvfb on a free display and waits until it answers; returns ":N".
  // A server that lost the race for its display to another one starting at
  // the same time (tests run in parallel) has ended by then: it is started
  // again, a few times at most.
  std::string StartServer(const std::string& screen = "1280x1024x24") {
    for (int attempt = 0; attempt < 5; ++attempt) {
      const std::string display = SpawnServer(screen);
      bool answers = false;
      for (int i = 0; i < 50 && !display.empty() && Running(server_) && !answers; ++i) {
        int status = -1;
        X(display, "xwininfo -root", &status);
        answers = status == 0 && Running(server_);
        if (!answers) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      if (answers) return display;
      Stop(server_);
      server_ = -1;
    }
    return "";
  }

  // Starts Xvfb, which picks a free display; returns ":N", or "" when it
  // named none.
  std::string SpawnServer(const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    server_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                     "-nolisten", "tcp"},
                    {}, {}, fds[1]);
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    return number.empty() ? "" : ":" + number;
  }

  std::string X(const std::string& display, const std::string& command, int* status = nullptr) {
    return Output("DISPLAY=" + display + " " + command + " 2>/dev/null", status);
  }

  vornik_test::TempFolder folder_{"vornik-screen"};
  pid_t server_ = -1;
  pid_t program_ = -1;
};

TEST_F(ScreenTest, BothWindowsComeUpOnARealDisplay) {
  const std::string display = StartServer();
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  std::vector<std::string> env = {"DISPLAY=" + display,
                                  "XDG_CONFIG_HOME=" + (folder_ / "config").string(),
                                  "XDG_DATA_HOME=" + (folder_ / "data").string(),
                                  "XDG_RUNTIME_DIR=" + (folder_ / "runtime").string()};
  // The real xcb plugin and a fresh default SQLite database.
  program_ = Spawn({ProgramPath().string()}, env,
                   {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "VORNIK_ALIASES"});

  const std::vector<std::string> captions = {"Vesk's SQL Demo 1", "Vesk's SQL Demo 2"};
  auto viewable = [&](const std::string& caption) {
    return X(display, "xwininfo -name \"" + caption + "\"").find("IsViewable") != std::string::npos;
  };
  bool up = false;
  for (int i = 0; i < 200 && !up && Running(program_); ++i) {
    up = viewable(captions[0]) && viewable(captions[1]);
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(up) << "both windows were not mapped within 20 s; program running: " << Running(program_);
  const std::string tree = X(display, "xwininfo -root -tree");
  for (const std::string& caption : captions)
    EXPECT_NE(tree.find("\"" + caption + "\""), std::string::npos) << caption << "\n" << tree;
  // The window class is the program's name, which its desktop entry names
  // as StartupWMClass, so that a desktop can tell whose windows they are.
  for (const std::string& caption : captions)
    EXPECT_EQ(X(display, "xprop -name \"" + caption + "\" WM_CLASS"),
              "WM_CLASS(STRING) = \"vornikp\", \"vornikp\"\n")
        << caption;
  // The default database was provisioned on first start.
  EXPECT_TRUE(fs::exists(folder_ / "data" / "vornik"));

  // Let the windows paint, then take the screenshot.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  const char* keep = std::getenv("VORNIK_SCREENSHOT");
  const fs::path shot = keep && *keep ? fs::path(keep) : folder_ / "screenshot.png";
  int status = -1;
  X(display, "xwd -root -silent | convert xwd:- png:'" + shot.string() + "'", &status);
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(fs::exists(shot));
  // A blank screen has one colour; two windows with text have many.
  const std::string colours = Output("identify -format %k '" + shot.string() + "'");
  EXPECT_GT(std::atoi(colours.c_str()), 16) << colours;

  EXPECT_TRUE(Running(program_)) << "the program ended by itself";
  Stop(program_);
  program_ = -1;
}

// The main window at Qt's scale factor 2 against the same window at 1:
// twice the size, and once shrunk back it is the same picture, but for the
// finer type (a control out of place, or a font that did not grow, is
// not). VORNIK_HIDPI_SCREENSHOT names a file to keep the larger one in.
TEST_F(ScreenTest, TheMainWindowKeepsItsLayoutAtScaleFactorTwo) {
  const std::string display = StartServer("2600x1800x24");
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  const std::string caption = "Vesk's SQL Demo 1";
  auto shoot = [&](const std::string& scale, const fs::path& shot) {
    std::vector<std::string> env = {"DISPLAY=" + display, "QT_SCALE_FACTOR=" + scale,
                                    "XDG_CONFIG_HOME=" + (folder_ / "config").string(),
                                    "XDG_DATA_HOME=" + (folder_ / "data").string(),
                                    "XDG_RUNTIME_DIR=" + (folder_ / "runtime").string()};
    program_ = Spawn({ProgramPath().string()}, env,
                     {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "VORNIK_ALIASES", "QT_FONT_DPI"});
    bool up = false;
    for (int i = 0; i < 200 && !up && Running(program_); ++i) {
      up = X(display, "xwininfo -name \"" + caption + "\"").find("IsViewable") != std::string::npos;
      if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    // The main window opens last, so it is the one in front.
    int status = -1;
    X(display, "xwd -silent -name \"" + caption + "\" | convert xwd:- png:'" + shot.string() + "'", &status);
    Stop(program_);
    program_ = -1;
    return status == 0 && fs::exists(shot);
  };
  const fs::path one = folder_ / "scale1.png";
  const char* keep = std::getenv("VORNIK_HIDPI_SCREENSHOT");
  const fs::path two = keep && *keep ? fs::path(keep) : folder_ / "scale2.png";
  ASSERT_TRUE(shoot("1", one)) << "no window at scale factor 1";
  ASSERT_TRUE(shoot("2", two)) << "no window at scale factor 2";

  auto size = [](const fs::path& png) { return Output("identify -format %wx%h '" + png.string() + "'"); };
  const std::string small = size(one);
  int w = 0, h = 0;
  ASSERT_EQ(std::sscanf(small.c_str(), "%dx%d", &w, &h), 2) << small;
  EXPECT_EQ(size(two), std::to_string(2 * w) + "x" + std::to_string(2 * h));

  const fs::path shrunk = folder_ / "shrunk.png";
  int status = -1;
  Output("convert '" + two.string() + "' -resize " + small + "! '" + shrunk.string() + "'", &status);
  ASSERT_EQ(status, 0);
  // compare writes the error to standard error: "absolute (normalized)".
  const std::string rmse =
      Output("compare -metric RMSE '" + one.string() + "' '" + shrunk.string() + "' null: 2>&1");
  const std::size_t open = rmse.find('(');
  ASSERT_NE(open, std::string::npos) << rmse;
  // Finer type alone differs by about 0.04; the window shifted by one pixel
  // differs by 0.11.
  EXPECT_LT(std::atof(rmse.c_str() + open + 1), 0.07) << rmse;
}

// The rightmost pixel of row y of a screenshot that is not the colour of
// the window's background (that of the row's last pixel); -1 for none.
int RightmostDrawn(const fs::path& png, int y) {
  const std::string width = Output("identify -format %w '" + png.string() + "'");
  const std::string row = Output("convert '" + png.string() + "' -crop " + width + "x1+0+" + std::to_string(y) +
                                 " -depth 8 txt:-");
  const std::regex pixel(R"((\d+),\d+: \(([^)]*)\))");
  std::vector<std::pair<int, std::string>> pixels;
  for (auto it = std::sregex_iterator(row.begin(), row.end(), pixel); it != std::sregex_iterator(); ++it)
    pixels.emplace_back(std::stoi((*it)[1]), (*it)[2]);
  if (pixels.empty()) return -1;
  const std::string background = pixels.back().second;
  for (auto it = pixels.rbegin(); it != pixels.rend(); ++it)
    if (it->second != background) return it->first;
  return -1;
}

// A generated editor on its own SQLite database, made larger by the X
// server as a window manager would: the list grows by its share of the
// width and the text boxes by all of it, as the screenshots before and
// after show. VORNIK_EDITOR_SCREENSHOTS names a folder to keep them in.
TEST_F(ScreenTest, AGeneratedEditorGrowsWithItsWindow) {
  ASSERT_TRUE(OnPath("xdotool")) << "xdotool is missing (scripts/install-deps.sh test)";
  ASSERT_TRUE(OnPath("sqlite3")) << "sqlite3 is missing (scripts/install-deps.sh test)";
  const fs::path db = folder_ / "places.db";
  int status = -1;
  Output("sqlite3 '" + db.string() + "' \"CREATE TABLE Places (id INT NOT NULL PRIMARY KEY, name VARCHAR(40) NOT NULL, "
         "street VARCHAR(120), n INT); INSERT INTO Places VALUES (1, 'Harbour office', 'Apartment 4, Second Floor, "
         "1234 Long Boulevard of the Old Harbour Quarter, Southtown', 7)\"",
         &status);
  ASSERT_EQ(status, 0);
  const fs::path aliases = folder_ / "aliases.ini";
  std::ofstream(aliases) << "[PLACES]\ndriver = sqlite\ndatabase = places.db\n";
  const fs::path design = folder_ / "places.form";
  std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (folder_ / "config").string(),
                                  "XDG_DATA_HOME=" + (folder_ / "data").string(),
                                  "XDG_RUNTIME_DIR=" + (folder_ / "runtime").string(),
                                  "VORNIK_ALIASES=" + aliases.string()};
  std::string prefix;
  for (const std::string& e : env) prefix += e + " ";
  Output(prefix + "'" + ProgramPath().string() + "' --new-form PLACES Places --output '" + design.string() + "'",
         &status);
  ASSERT_EQ(status, 0);
  // The form's design width, which gives the screen's scale.
  std::ifstream in(design);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::smatch bounds;
  ASSERT_TRUE(std::regex_search(text, bounds, std::regex(R"(Bounds = -?\d+, -?\d+, (\d+), (\d+))"))) << text;
  const int designWidth = std::stoi(bounds[1]);

  const std::string display = StartServer();
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  env.push_back("DISPLAY=" + display);
  program_ = Spawn({ProgramPath().string(), "--form", design.string()}, env,
                   {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "QT_FONT_DPI"});
  const std::string caption = "Places (PLACES)";
  bool up = false;
  for (int i = 0; i < 200 && !up && Running(program_); ++i) {
    up = X(display, "xwininfo -name \"" + caption + "\"").find("IsViewable") != std::string::npos;
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(up) << "the editor was not mapped within 20 s; program running: " << Running(program_);
  auto size = [&] {
    const std::string info = X(display, "xwininfo -name \"" + caption + "\"");
    std::smatch w, h;
    std::regex_search(info, w, std::regex(R"(Width: (\d+))"));
    std::regex_search(info, h, std::regex(R"(Height: (\d+))"));
    return std::pair<int, int>(w.empty() ? 0 : std::stoi(w[1]), h.empty() ? 0 : std::stoi(h[1]));
  };
  const char* keep = std::getenv("VORNIK_EDITOR_SCREENSHOTS");
  const fs::path shots = keep && *keep ? fs::path(keep) : folder_.Path();
  auto shoot = [&](const std::string& name) {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const fs::path shot = shots / name;
    int rc = -1;
    X(display, "xwd -silent -name \"" + caption + "\" | convert xwd:- png:'" + shot.string() + "'", &rc);
    EXPECT_EQ(rc, 0) << name;
    return shot;
  };
  const auto [width, height] = size();
  ASSERT_GT(width, 0);
  const double scale = static_cast<double>(width) / designWidth;
  const fs::path before = shoot("editor-before.png");
  // No window manager runs: the X server gives the window the size asked.
  constexpr int kGrowth = 300;
  X(display, "xdotool search --name '^Places \\(PLACES\\)$' windowsize " + std::to_string(width + kGrowth) + " " +
                 std::to_string(height + 150),
    &status);
  ASSERT_EQ(status, 0);
  for (int i = 0; i < 50 && size().first != width + kGrowth; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(size(), (std::pair<int, int>(width + kGrowth, height + 150)));
  const fs::path after = shoot("editor-after.png");

  // Below the rows of boxes only the list is drawn: its right edge moves by
  // its share of the growth (40 %). Along the row of the street's box, the
  // box is the rightmost control: its right edge moves by all of it.
  const int belowRows = static_cast<int>(200 * scale);
  const int streetRow = static_cast<int>((94 + 14) * scale);
  const int listBefore = RightmostDrawn(before, belowRows);
  const int listAfter = RightmostDrawn(after, belowRows);
  EXPECT_GT(listBefore, 0);
  EXPECT_NEAR(listAfter - listBefore, kGrowth * 40 / 100, 2) << listBefore << " to " << listAfter;
  const int boxBefore = RightmostDrawn(before, streetRow);
  const int boxAfter = RightmostDrawn(after, streetRow);
  EXPECT_GT(boxBefore, listBefore);
  EXPECT_NEAR(boxAfter - boxBefore, kGrowth, 1) << boxBefore << " to " << boxAfter;

  EXPECT_TRUE(Running(program_)) << "the program ended by itself";
  Stop(program_);
  program_ = -1;
}

}  // namespace
