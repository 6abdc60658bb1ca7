#include "SharedKeyedRead.h"

#include <chrono>
#include <deque>

#include "DatabaseImpl.h"

namespace platform_internal {

namespace {

struct SharedRead {
  std::string server, sql, position;
  std::uint64_t epoch = 0;
  std::chrono::steady_clock::time_point at;
  SharedRows rows;
};
// A few, briefly: the queries that share a read read one after another.
constexpr std::size_t kSharedReads = 4;
constexpr auto kSharedFor = std::chrono::seconds(2);

std::deque<SharedRead>& SharedReads() {
  static std::deque<SharedRead> reads;
  return reads;
}

}  // namespace

SharedRows ReadKeyedShared(const Engine& engine, const QSqlDatabase& db, const std::string& keyedRead,
                           const std::string& position) {
  // Inside a transaction the rows may hold what it has not committed:
  // they are for this query alone.
  const std::string server = position.empty() || engine.InTransaction(db) ? "" : engine.ReaderKey(db);
  std::deque<SharedRead>& reads = SharedReads();
  const auto now = std::chrono::steady_clock::now();
  if (!server.empty())
    for (const SharedRead& r : reads)
      if (r.epoch == ChangeEpoch() && now - r.at < kSharedFor && r.position == position && r.sql == keyedRead &&
          r.server == server)
        return r.rows;
  SharedRows rows = engine.ReadRaw(db, keyedRead, nullptr);
  if (!rows || server.empty()) return rows;
  if (reads.size() >= kSharedReads) reads.pop_front();
  reads.push_back({server, keyedRead, position, ChangeEpoch(), now, rows});
  return rows;
}

}  // namespace platform_internal
