#pragma once
// What the record editors do alike, written once over the components that
// they carry under the same names (ListBox1, NewCancel, AddUpdate,
// FillListBox; the two sample editors also Edit1 to Edit3). Each form's
// handlers call these with itself.

#include "framework/Dyninout.h"

namespace RecordEditor {

// FillListBoxAfterOpen: the list holds the descriptions of the query's
// rows, in the query's order; the first is selected and shown.
template <class Form>
void FillList(Form& form) {
  TStrings& items = form.ListBox1->Items();
  items.Clear();
  form.FillListBox->First();
  while (!form.FillListBox->Eof()) {
    items.AddFieldValue(form.FillListBox->Fields(2));
    form.FillListBox->Next();
  }
  form.ListBox1->SetItemIndex(0);
  form.ListBox1Click(&form);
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

// NewCancelClick: new-record mode disables the list and waits for the new
// row in newRowBox (the sample editors' Edit2); browse mode refills the
// list and shows its first row.
template <class Form>
void NewCancel(Form& form, TObject* Sender, TControl& newRowBox) {
  form.ToggleNewCancel(Sender);
  if (form.NewCancel->Caption() == "Canc&el") {
    form.ListBox1->SetEnabled(false);
    newRowBox.SetFocus();
  } else {
    ReopenList(form);
    form.ListBox1->SetEnabled(true);
    form.ListBox1Click(&form);
    form.ListBox1->SetFocus();
  }
}

// AddUpdateClick of an editor whose columns are its control texts. A
// statement that failed or changed nothing leaves the typed row, the list
// and the mode as they are, so that the user can correct the row and press
// the button again.
template <class Form>
void AddUpdate(Form& form, TObject* Sender, TControl& newRowBox) {
  if (!form.ExecAddUpdate(Sender, form.AddUpdate->Caption())) return;
  ReopenList(form);
  if (form.AddUpdate->Caption() == "&Update") {
    form.ListBox1->SetFocus();
  } else {
    form.ClearControls("Clear");
    newRowBox.SetFocus();
  }
}

// The Escape key: in new-record mode it does what the Cancel button does
// (the same handler, with the button as Sender); in browse mode nothing.
template <class Form>
void Escape(Form& form) {
  if (form.NewCancel && form.NewCancel->Caption() == "Canc&el") form.NewCancelClick(form.NewCancel);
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
  ReopenList(form);
  form.ListBox1->SetFocus();
}

}  // namespace RecordEditor
