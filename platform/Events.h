#pragma once
// Event handlers: their type, and the one routine that runs them.

#include <exception>
#include <functional>

class TObject;

// An event handler: the object whose event it is comes as Sender.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// Runs an event handler; nothing happens when it is empty. An exception
// that escapes the handler goes no further: the application object shows
// it in an error box, and the rest of the handler does not run. Without an
// application object there is nobody to show it to, and it reaches the
// caller.
void CallEventHandler(const TNotifyEvent& handler, TObject* sender);
// The same, but an exception that escapes the handler reaches the caller,
// application object or not.
void CallEventHandlerRaising(const TNotifyEvent& handler, TObject* sender);

// Runs a block of code; an exception that escapes it is reported and the
// result is false. The report goes to `report` when one is given, else to
// the application object's error box (without one, to the error stream).
bool RunReportingExceptions(const std::function<void()>& block,
                            const std::function<void(const std::exception&)>& report = {});

namespace platform_internal {
// How many event handlers run now (CallEventHandler), the outer ones
// waiting in a nested event loop.
int HandlersRunning();
// Milliseconds since the last outermost handler ended (a large number
// before the first).
long long MsSinceHandlersRan();
}  // namespace platform_internal
