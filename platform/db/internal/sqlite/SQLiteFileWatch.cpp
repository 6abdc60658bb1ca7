#include "SQLiteFileWatch.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#if defined(__linux__)
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

namespace platform_internal {

namespace {

struct LookSettings {
  bool notifications = true;
  int safetyLookMs = 2000;
};

LookSettings& Settings() {
  static LookSettings settings;
  return settings;
}

}  // namespace

void SetSQLiteLookForTesting(bool notifications, int safetyLookMs) {
  Settings().notifications = notifications;
  Settings().safetyLookMs = safetyLookMs;
}

int SQLiteSafetyLookMs() { return Settings().safetyLookMs; }

#if defined(__linux__)

bool FileSystemTellsOfWrites(const std::string& folder) {
  struct statfs fs {};
  if (statfs(folder.c_str(), &fs) != 0) return false;
  // Writes by other machines (and, for user-space file systems, often by
  // other programs) never reach this kernel's inotify.
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x65735546UL:  // FUSE
    case 0x01021997UL:  // 9p
    case 0x00C36400UL:  // Ceph
    case 0x5346414FUL:  // AFS
    case 0x6B414653UL:  // kAFS
    case 0x73757245UL:  // Coda
    case 0x564CUL:      // NCP
    case 0x7461636FUL:  // OCFS2
    case 0x01161970UL:  // GFS2
    case 0x0BD00BD0UL:  // Lustre
    case 0x47504653UL:  // GPFS
    case 0x19830326UL:  // OrangeFS
    case 0x786F4256UL:  // VirtualBox shared folders
      return false;
    default:
      return true;
  }
}

namespace {

// The program's one inotify instance and what listens to it. It lives on
// the GUI thread until the program ends.
class Notifier {
 public:
  // nullptr when inotify cannot be had.
  static Notifier* Get() {
    static Notifier* notifier = [] {
      const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      return fd < 0 ? nullptr : new Notifier(fd);
    }();
    return notifier;
  }

  int Add(const std::string& folder, const std::string& name, std::function<void()> written) {
    const int wd = inotify_add_watch(fd_, folder.c_str(),
                                     IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                         IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK);
    if (wd < 0) return 0;
    ++folderUsers_[wd];
    lost_.erase(wd);
    const int id = ++lastId_;
    subscribers_[id] = Subscriber{wd, name, std::move(written)};
    return id;
  }

  void Remove(int id) {
    auto it = subscribers_.find(id);
    if (it == subscribers_.end()) return;
    const int wd = it->second.wd;
    subscribers_.erase(it);
    if (--folderUsers_[wd] > 0) return;
    folderUsers_.erase(wd);
    if (lost_.erase(wd) == 0) inotify_rm_watch(fd_, wd);
  }

  bool Watching(int id) const {
    auto it = subscribers_.find(id);
    return it != subscribers_.end() && lost_.count(it->second.wd) == 0;
  }

 private:
  struct Subscriber {
    int wd = -1;
    std::string name;  // the database's file name in the folder
    std::function<void()> written;
  };

  explicit Notifier(int fd) : fd_(fd), notifier_(fd, QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { Read(); });
  }

  static bool Names(const std::string& database, const char* name) {
    const std::size_t n = database.size();
    if (std::strncmp(name, database.c_str(), n) != 0) return false;
    return name[n] == '\0' || std::strcmp(name + n, "-wal") == 0 || std::strcmp(name + n, "-journal") == 0;
  }

  void Read() {
    std::set<int> told;  // subscribers to call, each once
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        break;
      }
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->mask & IN_Q_OVERFLOW) {
          // Events were dropped: every subscriber looks.
          for (const auto& [id, s] : subscribers_) told.insert(id);
          continue;
        }
        const bool gone = (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0;
        if (gone && folderUsers_.count(event->wd) != 0) lost_.insert(event->wd);
        for (const auto& [id, s] : subscribers_)
          if (s.wd == event->wd && (gone || (event->len > 0 && Names(s.name, event->name)))) told.insert(id);
      }
    }
    // A call may end subscriptions (its look's window closed): each is
    // looked up again before it is called.
    for (int id : told) {
      auto it = subscribers_.find(id);
      if (it == subscribers_.end()) continue;
      const std::function<void()> written = it->second.written;
      written();
    }
  }

  int fd_;
  QSocketNotifier notifier_;
  std::map<int, Subscriber> subscribers_;
  std::map<int, int> folderUsers_;  // watch → its subscribers
  std::set<int> lost_;              // watches whose folder went away
  int lastId_ = 0;
};

bool OnGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

}  // namespace

SQLiteFileWatch::SQLiteFileWatch(const std::string& file, std::function<void()> written) {
  if (!Settings().notifications || file.empty() || !OnGuiThread()) return;
  // Where the file really is: a link's folder sees none of its writes.
  std::error_code error;
  const std::filesystem::path path = std::filesystem::weakly_canonical(file, error);
  if (error || !path.is_absolute() || !path.has_filename()) return;
  const std::string folder = path.parent_path().string();
  if (!FileSystemTellsOfWrites(folder)) return;
  if (Notifier* notifier = Notifier::Get()) id_ = notifier->Add(folder, path.filename().string(), std::move(written));
}

SQLiteFileWatch::~SQLiteFileWatch() {
  if (id_ != 0) Notifier::Get()->Remove(id_);
}

bool SQLiteFileWatch::Watching() const { return id_ != 0 && Notifier::Get()->Watching(id_); }

#else

bool FileSystemTellsOfWrites(const std::string&) { return false; }

SQLiteFileWatch::SQLiteFileWatch(const std::string&, std::function<void()>) {}
SQLiteFileWatch::~SQLiteFileWatch() = default;
bool SQLiteFileWatch::Watching() const { return false; }

#endif

}  // namespace platform_internal
