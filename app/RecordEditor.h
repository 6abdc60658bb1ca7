#pragma once
// What the record editors do alike, written once over the components that
// they carry under the same names (ListBox1, NewCancel, AddUpdate,
// FillListBox; the two sample editors also Edit1 to Edit3) and a KeptRow
// named KeptListRow. Each form's handlers call these with itself.

#include <string>
#include <utility>
#include <vector>

#include "framework/Dyninout.h"
#include "platform/Translate.h"

namespace RecordEditor {

// The row that the list selects and shows when it is read again, by its
// key: the one that a refresh keeps. Without a key, the first row.
struct KeptRow {
  std::vector<std::string> fields;  // the key fields: {"SEQNUM"}, {"NO", "LINE"}
  std::vector<std::string> key;  // their values in that row
  // Where the row is likely to be (the list followed a patch's steps): it
  // is looked at first; -1 for no guess.
  int near = -1;
  // A patch left the row as it was, at `near` (its key was not among the
  // changed ones): the boxes that show it stay as they are.
  bool unchanged = false;
  // A patch took the row out and put no row of its key back: it is gone,
  // and the list is not searched for it.
  bool gone = false;
};

// True when the list query's current row holds the kept key.
inline bool HoldsKeptHere(TQuery& list, const KeptRow& kept) {
  for (std::size_t i = 0; i < kept.fields.size(); ++i) {
    const TField* field = list.FindField(kept.fields[i]);
    if (!field || field->AsString() != kept.key[i]) return false;
  }
  return true;
}

// True when row `row` of the list query holds the kept key.
inline bool HoldsKept(TQuery& list, const KeptRow& kept, int row) {
  if (row < 0 || row >= list.RecordCount()) return false;
  list.First();
  list.MoveBy(row);
  return HoldsKeptHere(list, kept);
}

// The end of an after-open handler, once the list holds the rows: selects
// the row that a refresh keeps when it is still there, else the first, and
// in browse mode shows it. In new-row mode the boxes are left to the row
// being entered (after an Add the base form has emptied them).
template <class Form>
void SelectListedRow(Form& form) {
  const KeptRow kept = std::exchange(form.KeptListRow, KeptRow{});
  TQuery& list = *form.FillListBox;
  int row = 0;
  if (!kept.key.empty() && HoldsKept(list, kept, kept.near)) row = kept.near;
  else if (!kept.key.empty() && !kept.gone && list.Locate(kept.fields, kept.key) && list.RecNo() > 0) row = list.RecNo();
  // The row that the boxes show, which no change touched, is shown as it
  // is: read again, it would give what they hold.
  const bool shown = kept.unchanged && row == kept.near && form.ListBox1->ItemIndex() == kept.near;
  form.ListBox1->SetItemIndex(row);
  if (!form.InNewRowMode() && !shown) form.ListBox1Click(&form);
}

// FillListBoxAfterOpen: the list holds the descriptions of the query's
// rows, in the query's order; the kept row or the first is selected and
// shown.
template <class Form>
void FillList(Form& form) {
  TStrings& items = form.ListBox1->Items();
  // After a patch the lines have followed each step: the list refers to
  // the patched rows as one run again.
  if (form.FillListBox->RowsPatched()) {
    form.FillListBox->First();
    items.FollowFieldValues(form.FillListBox->Fields(2));
    SelectListedRow(form);
    return;
  }
  items.Clear();
  form.FillListBox->First();
  // Each row's description in turn, up to the end (AddFieldValue and Next
  // for each row): the list refers to the rows as one run of cells.
  items.AddFieldValues(form.FillListBox->Fields(2));
  SelectListedRow(form);
}

template <class Form>
void ReopenList(Form& form);

// The end of ListBox1Click: item n of the list stands for row n of the list
// query (a negative position stays on the first row). A list whose query
// failed to open again has no rows behind its items: the query is opened
// again, which lists the rows afresh and shows the first, or says why not.
template <class Form>
void ShowRow(Form& form, int position) {
  if (!form.FillListBox->Active()) {
    ReopenList(form);
    return;
  }
  form.FillListBox->First();
  form.FillListBox->MoveBy(position);
  form.Edit1->SetText(form.FillListBox->Fields(0).AsString());
  form.Edit2->SetText(form.FillListBox->Fields(1).AsString());
  form.Edit3->SetText(form.FillListBox->Fields(2).AsString());
}

template <class Form>
void ReopenList(Form& form) {
  form.FillListBox->Close();
  form.FillListBox->Open();
}

// The field whose values the list shows: the form's ListedField where it
// has one (a generated editor's display column), else the sample editors'
// third field.
template <class Form>
TField* ListedField(Form& form) {
  if constexpr (requires { form.ListedField(); }) return form.ListedField();
  else return form.FillListBox->FieldCount() > 2 ? &form.FillListBox->Fields(2) : nullptr;
}

inline std::vector<std::string> KeyFields(const TDynSQLClass& form);

// Brings the list query's rows and the list up to date from the change
// log, step by step (a row out, a row in), so that the list box announces
// each line that comes or goes and keeps the rest; the query's after-open
// handler then runs (RowsPatched). False when the rows
// must be read whole (the query says why in its FeedNote); a list that
// was partly patched is then read whole anyway.
template <class Form>
bool PatchList(Form& form) {
  TQuery& list = *form.FillListBox;
  TField* field = ListedField(form);
  if (!list.Active() || !field) return false;
  TStrings& items = form.ListBox1->Items();
  if (items.Count() != list.RecordCount()) return false;
  // The change log writes a key as its JSON text, which is the rows' own
  // text for numbers and text only: a key of dates, times or booleans
  // ("2024-01-01T10:00:00" against "2024-01-01 10:00:00") would not find
  // its row, so such a list is read whole.
  for (const TDescriptorEntry& e : form.DescriptorEntries())
    if (!e.IsQuery && e.Column.Key && e.Column.DataType != "I" && e.Column.DataType != "N" && e.Column.DataType != "S")
      return false;
  // The kept row's place follows the steps; when a step takes it out and
  // the next puts in a row of its key (it moved), it is there.
  int& near = form.KeptListRow.near;
  near = form.KeptListRow.key.empty() ? -1 : form.ListBox1->ItemIndex();
  // Until a step takes the kept row out (the after-open handler, which
  // runs at the end of a patch, sees it).
  form.KeptListRow.unchanged = near >= 0;
  bool& gone = form.KeptListRow.gone;
  gone = false;
  int takenOut = -1;  // where the kept row was taken out, if it was
  // The selected row is the likely one of a change that the window made.
  const int selected = form.ListBox1->ItemIndex();
  const bool patched = list.ReadChangedRows(KeyFields(form), [&](const TQuery::TRowEdit& e) {
    if (e.inserted) {
      items.InsertFieldValue(e.row, *field);
      if (near >= e.row) ++near;
      else if (near < 0 && takenOut >= 0 && HoldsKeptHere(list, form.KeptListRow)) near = e.row, gone = false;
      takenOut = -1;
    } else {
      items.Delete(e.row);
      if (near > e.row) --near;
      else if (near == e.row) near = -1, takenOut = e.row, gone = true, form.KeptListRow.unchanged = false;
    }
  }, selected);
  // A list read whole shows the kept row afresh.
  if (!patched) gone = false, form.KeptListRow.unchanged = false;
  return patched;
}

// The list made current: patched from the change log, else read again
// (Close and Open); either way the after-open handler selects the kept row
// or the first and, in browse mode, shows it.
template <class Form>
void CurrentList(Form& form) {
  if (!PatchList(form)) ReopenList(form);
}

// NewCancelClick: new-record mode disables the list and waits for the new
// row in newRowBox (the sample editors' Edit2); browse mode refills the
// list and shows its first row.
template <class Form>
void NewCancel(Form& form, TObject* Sender, TControl& newRowBox) {
  form.ToggleNewCancel(Sender);
  if (form.InNewRowMode()) {
    form.ListBox1->SetEnabled(false);
    newRowBox.SetFocus();
  } else {
    CurrentList(form);
    form.ListBox1->SetEnabled(true);
    form.ListBox1Click(&form);
    form.ListBox1->SetFocus();
  }
}

// AddUpdateClick. A statement that failed or changed nothing leaves the
// typed row, the list and the mode as they are, so that the user can
// correct the row and press the button again. After an Add the base form
// has emptied the boxes and the list, read again, leaves them so: the next
// row is typed into newRowBox.
template <class Form>
void AddUpdate(Form& form, TObject* Sender, TControl& newRowBox) {
  const String255 caption = form.AddUpdate->Caption();
  if (!form.ExecAddUpdate(Sender, caption)) return;
  CurrentList(form);
  if (TDynSQLClass::KindOfCaption(caption) == TStatementKind::Insert) newRowBox.SetFocus();
  else form.ListBox1->SetFocus();
}

// The Escape key: in new-record mode it does what the Cancel button does
// (the same handler, with the button as Sender); in browse mode nothing.
template <class Form>
void Escape(Form& form) {
  if (form.NewCancel && form.InNewRowMode()) form.NewCancelClick(form.NewCancel);
}

// Makes the Escape key reach the form's Escape whatever control has the
// focus.
template <class Form>
void TakeEscape(Form& form) {
  form.SetKeyHandler(VK_ESCAPE, [&form](TObject*) { Escape(form); });
}

// DeleteClick. A delete that failed or changed nothing keeps the row in the
// boxes and the list as it is.
template <class Form>
void Delete(Form& form, TObject* Sender) {
  if (!form.ExecDelete(Sender)) return;
  CurrentList(form);
  form.ListBox1->SetFocus();
}

// ---- keeping the list current ----
//
// When someone else changes the table (the other window, another program,
// another user of the server), a window in browse mode lists the rows
// again at once; the row that it showed stays selected and shown when it
// is still there, found by its key, else the first row is, as after a
// reopen. A window in new-record mode, or whose boxes hold a change that
// the user typed and has not sent, stays as it is: a line under the
// buttons says that the table has changed, and the list is read again as
// soon as the window is back in browse mode with nothing typed (an Add,
// Update, Delete or Cancel reads it anyway).

inline const char* const kTableChanged =
    TR_NOOP("RecordEditor", "The table has changed; it will be refreshed when you are done.");

// The columns that the form's key descriptors (key flag "P") name, as the
// list query's field names: "TABLE1.SEQNUM" names SEQNUM, and a quoted
// name is taken without its quotes.
inline std::vector<std::string> KeyFields(const TDynSQLClass& form) {
  auto field = [](const std::string& name) {
    const std::size_t dot = name.find('.');
    return IdentifierText(dot == std::string::npos ? name : name.substr(dot + 1));
  };
  const bool parm = form.GetBuildMode() == "ParmBuild";
  std::vector<std::string> fields;
  for (const TDescriptorEntry& e : form.DescriptorEntries())
    if (!e.IsQuery && e.Column.Key) fields.push_back(field(parm ? e.Written : e.Column.Column));
  return fields;
}

// True when an edit box or memo that a descriptor names holds a change
// that the user typed.
inline bool HoldsTypedChange(const TDynSQLClass& form) {
  for (const TDescriptorEntry& e : form.DescriptorEntries()) {
    const int index = e.Column.ComponentIndex;
    if (e.IsQuery || index < 0 || index >= form.ComponentCount()) continue;
    TComponent* c = form.Components(index);
    if (auto* edit = dynamic_cast<TEdit*>(c); edit && edit->Modified()) return true;
    if (auto* memo = dynamic_cast<TMemo*>(c); memo && memo->Modified()) return true;
  }
  return false;
}

// Lists the rows again and selects and shows the row that was selected,
// by its key, when it is still there (else the first): the list's
// after-open handler shows that row directly.
template <class Form>
void RefreshList(Form& form) {
  TQuery& list = *form.FillListBox;
  KeptRow kept;
  const int position = form.ListBox1->ItemIndex();
  if (position >= 0 && list.Active()) {
    list.First();
    list.MoveBy(position);
    for (const std::string& name : KeyFields(form)) {
      const TField* field = list.FindField(name);
      if (!field) {
        kept = {};
        break;
      }
      kept.fields.push_back(name);
      kept.key.push_back(field->AsString());
    }
  }
  // The kept row is for this read only, however it ends.
  struct Forget {
    Form& form;
    ~Forget() { form.KeptListRow = {}; }
  } forget{form};
  form.KeptListRow = std::move(kept);
  try {
    CurrentList(form);
  } catch (const EDatabaseError& e) {
    // Nobody asked for this read: no box, but the line says why the list
    // is not current. The next action that needs the rows opens them again.
    const std::string why = e.Message().substr(0, e.Message().find('\n'));
    form.SetStatusText(TrArgs(Tr("RecordEditor", "The table has changed, but it could not be read again: %1"), {why}));
  }
}

// The list query's OnTablesChanged.
template <class Form>
void TablesChanged(Form& form) {
  if (form.InNewRowMode() || HoldsTypedChange(form)) {
    form.SetStatusText(Tr("RecordEditor", kTableChanged));
  } else {
    RefreshList(form);
  }
}

// Called in the creation handler before the list query opens. Once the
// list has been read again, its status line no longer says it changed; it
// says how changes are looked for while that is not as usual (the server
// passes no notices on), else nothing. A read that failed is tried again
// by the list query's watch, which calls TablesChanged again.
template <class Form>
void KeepListCurrent(Form& form) {
  form.FillListBox->OnTablesChanged = [&form](TObject*) { TablesChanged(form); };
  form.FillListBox->OnTablesCurrent = [&form](TObject*) { form.SetStatusText(form.FillListBox->WatchNote()); };
}

}  // namespace RecordEditor
