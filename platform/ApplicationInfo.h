#pragma once
// Who the program is on the desktop: its name, maker, version and desktop
// entry. The toolkit gives them to the windows (the X11 window class, the
// Wayland application id), to --version and to the program's own messages.

#include <string>

struct TApplicationInfo {
  std::string name;             // the program's name, as in its messages
  std::string organization;     // its maker
  std::string version;          // e.g. "1.2.0"
  std::string desktopFileName;  // its desktop entry without ".desktop"
};

// Sets them for the whole process. Call it before the command line is read
// and before the application object is made.
void SetApplicationInfo(const TApplicationInfo& info);
