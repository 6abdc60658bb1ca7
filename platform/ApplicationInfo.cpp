#include "ApplicationInfo.h"

#include <QCoreApplication>
#include <QGuiApplication>

void SetApplicationInfo(const TApplicationInfo& info) {
  // These are the toolkit's process-wide settings; they may be set before
  // its application object exists, and windows made later carry them.
  QCoreApplication::setApplicationName(QString::fromStdString(info.name));
  QCoreApplication::setOrganizationName(QString::fromStdString(info.organization));
  QCoreApplication::setApplicationVersion(QString::fromStdString(info.version));
  QGuiApplication::setDesktopFileName(QString::fromStdString(info.desktopFileName));
}
