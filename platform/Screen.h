#pragma once
// TScreen: what all windows of the application share, the cursor.

enum TCursor : int { crDefault = 0, crHourGlass = -11 };

class TScreen {
 public:
  TCursor Cursor() const { return cursor_; }
  // Every window of the application shows this cursor until it is set again.
  void SetCursor(TCursor cursor);

 private:
  TCursor cursor_ = crDefault;
};

extern TScreen* Screen;
