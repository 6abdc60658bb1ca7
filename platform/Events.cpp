/*
 * Runs event handlers, counting nested ones and noting when the outermost ends. With an
 * application object and reporting wanted, an escaped exception is caught and reported; otherwise
 * it reaches the caller.
 */
#include "Events.h"

#include <chrono>
#include <cstdio>
#include <exception>

#include "Application.h"
#include "Exceptions.h"

namespace {

void Report(const std::exception& e) {
  if (Application) Application->ShowException(e);
  else std::fprintf(stderr, "%s\n", e.what());
}

}  // namespace

bool RunReportingExceptions(const std::function<void()>& block,
                            const std::function<void(const std::exception&)>& report) {
  const auto& reportTo = report ? report : Report;
  try {
    block();
  } catch (const std::exception& e) {
    reportTo(e);
    return false;
  } catch (...) {
    reportTo(Exception("Unknown error"));
    return false;
  }
  return true;
}

namespace {
int running = 0;
std::chrono::steady_clock::time_point lastEnd;
bool ended = false;
}  // namespace

int platform_internal::HandlersRunning() { return running; }

long long platform_internal::MsSinceHandlersRan() {
  // No handler has ended yet, so there is no time to subtract; 2^40 ms is about 35 years.
  if (!ended) return 1LL << 40;
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lastEnd).count();
}

namespace {

void RunHandler(const TNotifyEvent& handler, TObject* sender, bool report) {
  if (!handler) return;
  // The destructor also runs when the handler throws, so the count stays right. An inner handler's
  // end takes it from 2 to 1 and leaves the time alone.
  struct Running {
    Running() { ++running; }
    ~Running() {
      if (--running > 0) return;
      lastEnd = std::chrono::steady_clock::now();
      ended = true;
    }
  } counted;
  if (!Application || !report) {
    handler(sender);
    return;
  }
  RunReportingExceptions([&] { handler(sender); });
}

}  // namespace

void CallEventHandler(const TNotifyEvent& handler, TObject* sender) { RunHandler(handler, sender, true); }

void CallEventHandlerRaising(const TNotifyEvent& handler, TObject* sender) { RunHandler(handler, sender, false); }
