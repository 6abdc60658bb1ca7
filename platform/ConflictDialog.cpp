/*
 * Shows a row conflict to the user and returns the side they pick. ConflictDlg asks the current
 * dialog service first and falls back to ShowConflictBox, which is also what the service's base
 * ShowConflict runs. ConflictTexts works out the wording and cells without touching a widget, and
 * ShowConflictBox lays them out in a modal table. The two are tied by position: table rows follow
 * the conflict's Columns, and button order decides which choice a click means.
 */
#include "ConflictDialog.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cstdio>

#include "Dialogs.h"
#include "Translate.h"
#include "internal/ModalState.h"

// A missing value gets its own words, so it can be told apart from an empty string, which shows as
// a blank cell.
std::string ConflictCellText(const TCellValue& value) { return value ? *value : Tr("ConflictDialog", "(no value)"); }

TConflictTexts ConflictTexts(const TConflict& c) {
  TConflictTexts t;
  t.title = Tr("ConflictDialog", "The row was changed by someone else");
  if (!c.Seen)
    t.text = c.IsDelete ? Tr("ConflictDialog",
                             "This row was not shown here before: its key was typed. Nothing has been deleted yet.")
                        : Tr("ConflictDialog",
                             "This row was not shown here before: its key was typed. Nothing has been written yet.");
  else
    t.text = c.IsDelete ? Tr("ConflictDialog",
                             "Someone else changed this row after it was shown here. Nothing has been deleted yet.")
                        : Tr("ConflictDialog",
                             "Someone else changed this row after it was shown here. Nothing has been written yet.");
  t.headers = {Tr("ConflictDialog", "Column"), Tr("ConflictDialog", "As you saw it"),
               Tr("ConflictDialog", "Now in the database"), Tr("ConflictDialog", "Yours")};
  // ShowConflictBox maps these by index and treats the last one as Cancel, so a change of order or
  // number here needs the same change in its choices array.
  t.buttons = c.IsDelete ? std::vector<std::string>{Tr("ConflictDialog", "Delete anyway"), Tr("ConflictDialog", "Cancel")}
                         : std::vector<std::string>{Tr("ConflictDialog", "Keep mine"), Tr("ConflictDialog", "Take theirs"),
                                                    Tr("ConflictDialog", "Cancel")};
  for (std::size_t i = 0; i < c.Columns.size(); ++i) {
    // Columns sets the number of rows, and the other lists may be shorter. With three columns and
    // two Changed entries, the third row is simply not marked as changed.
    const bool changed = i < c.Changed.size() && c.Changed[i];
    std::vector<std::string> row{changed ? TrArgs(Tr("ConflictDialog", "%1 (changed)"), {c.Columns[i]}) : c.Columns[i]};
    // For a row that was never shown the cell stays blank, since "(no value)" would claim that the
    // user had seen a null.
    row.push_back(c.Seen && i < c.AsSeen.size() ? ConflictCellText(c.AsSeen[i]) : "");
    row.push_back(i < c.Now.size() ? ConflictCellText(c.Now[i]) : "");
    row.push_back(i < c.Yours.size() ? ConflictCellText(c.Yours[i]) : "");
    t.rows.push_back(std::move(row));
  }
  return t;
}

TConflictChoice ShowConflictBox(const TConflict& conflict) {
  const TConflictTexts t = ConflictTexts(conflict);
  // Widgets need an application object. Without one the conflict goes to standard error and the
  // answer is Cancel, so neither side is picked unasked.
  if (!QApplication::instance()) {
    std::fprintf(stderr, "%s: %s\n", t.title.c_str(), t.text.c_str());
    return TConflictChoice::Cancel;
  }
  QDialog box(QApplication::activeWindow());
  box.setObjectName(QStringLiteral("ConflictDialog"));
  box.setWindowTitle(QString::fromStdString(t.title));
  auto* layout = new QVBoxLayout(&box);
  auto* text = new QLabel(QString::fromStdString(t.text), &box);
  // Plain text keeps the label from reading any part of the message as markup.
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  layout->addWidget(text);

  auto* table = new QTableWidget(static_cast<int>(t.rows.size()), static_cast<int>(t.headers.size()), &box);
  QStringList headers;
  for (const std::string& h : t.headers) headers << QString::fromStdString(h);
  table->setHorizontalHeaderLabels(headers);
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setAccessibleName(QString::fromStdString(Tr("ConflictDialog", "Versions of the row")));
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    const bool changed = r < conflict.Changed.size() && conflict.Changed[r];
    for (std::size_t k = 0; k < t.rows[r].size(); ++k) {
      auto* item = new QTableWidgetItem(QString::fromStdString(t.rows[r][k]));
      // A changed column: its caption and the value now in the database
      // stand out.
      if (changed && (k == 0 || k == 2)) {
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
      }
      table->setItem(static_cast<int>(r), static_cast<int>(k), item);
    }
  }
  table->resizeColumnsToContents();
  table->horizontalHeader()->setStretchLastSection(true);
  table->setMinimumWidth(560);
  layout->addWidget(table);

  auto* buttons = new QDialogButtonBox(&box);
  TConflictChoice choice = TConflictChoice::Cancel;
  const TConflictChoice choices[] = {TConflictChoice::KeepMine,
                                     conflict.IsDelete ? TConflictChoice::Cancel : TConflictChoice::TakeTheirs,
                                     TConflictChoice::Cancel};
  // For a delete, button 0 gives KeepMine ("Delete anyway") and button 1 is the last, hence
  // Cancel. Otherwise 0 gives KeepMine, 1 TakeTheirs and 2 Cancel. Qt may arrange the buttons by
  // role on screen, but each keeps the answer bound to its index here.
  for (std::size_t i = 0; i < t.buttons.size(); ++i) {
    const bool cancel = i + 1 == t.buttons.size();
    auto* b = buttons->addButton(QString::fromStdString(t.buttons[i]),
                                 cancel ? QDialogButtonBox::RejectRole : QDialogButtonBox::AcceptRole);
    const TConflictChoice answer = cancel ? TConflictChoice::Cancel : choices[i];
    // Capturing box and choice by reference works because exec() below blocks in this function, so
    // both outlive every click.
    QObject::connect(b, &QPushButton::clicked, &box, [&box, &choice, answer, cancel] {
      choice = answer;
      if (cancel) box.reject();
      else box.accept();
    });
    // Enter does not pick a side by itself: no button is the default.
    b->setAutoDefault(false);
  }
  layout->addWidget(buttons);
  {
    // Lives exactly as long as the box is up: the inner braces end it on both the accepted and the
    // rejected path.
    const platform_internal::ModalBoxShown shown;
    // Escape and the close box reject the box, as Cancel does.
    if (box.exec() != QDialog::Accepted) return TConflictChoice::Cancel;
  }
  // Reached only after an accepting button, whose handler stored its answer before closing the
  // box.
  return choice;
}

TConflictChoice TDialogService::ShowConflict(const TConflict& conflict) { return ShowConflictBox(conflict); }

TConflictChoice ConflictDlg(const TConflict& conflict) {
  if (TDialogService* service = CurrentDialogService()) return service->ShowConflict(conflict);
  return ShowConflictBox(conflict);
}
