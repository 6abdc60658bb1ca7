#include "Screen.h"

#include <QApplication>

namespace {

TScreen screenObject;

}  // namespace

TScreen* Screen = &screenObject;

void TScreen::SetCursor(TCursor cursor) {
  if (cursor == cursor_) return;
  // One override at most, so the toolkit's cursor stack stays balanced.
  if (QGuiApplication::instance()) {
    if (cursor_ == crHourGlass) QApplication::restoreOverrideCursor();
    if (cursor == crHourGlass) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  cursor_ = cursor;
}
