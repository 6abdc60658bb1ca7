#include "ErrorText.h"

#include <QSqlError>
#include <QString>

std::string platform_internal::DbErrorText(const QSqlError& error) {
  QString text = error.databaseText().trimmed();
  // SQLite reports "not an error" when the driver itself refused the
  // statement (two statements at once): the driver's text says why.
  if (text.isEmpty() || text == QLatin1String("not an error")) text = error.driverText().trimmed();
  if (text.isEmpty()) text = error.text().trimmed();
  // libpq puts the severity before PostgreSQL's message ("ERROR:  ...").
  if (text.startsWith(QLatin1String("ERROR:"))) text = text.mid(6).trimmed();
  // and indents a hint on a line of its own with a tab, which a box shows
  // as a wide gap.
  text.replace(QLatin1String("\n\t"), QLatin1String("\n"));
  if (text.isEmpty()) text = QStringLiteral("Unknown database error");
  return text.toStdString();
}
