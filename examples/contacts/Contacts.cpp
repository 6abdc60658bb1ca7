#include "Contacts.h"

TContactsForm::TContactsForm(TComponent* owner) : TDynSQLClass(owner, "Contacts.form") {
  BindComponent(NameList, "NameList");
  BindComponent(EditEmail, "EditEmail");
  BindComponent(EditName, "EditName");
  BindComponent(EditBorn, "EditBorn");
  BindComponent(EditBalance, "EditBalance");
  BindComponent(MemoNotes, "MemoNotes");
  BindComponent(NewCancel, "NewCancel");
  BindComponent(AddUpdate, "AddUpdate");
  BindComponent(Delete, "Delete");
  BindComponent(ListQuery, "ListQuery");

  RegisterHandler("FormCreate", &TContactsForm::FormCreate);
  RegisterHandler("ListQueryAfterOpen", &TContactsForm::ListQueryAfterOpen);
  RegisterHandler("NameListClick", &TContactsForm::NameListClick);
  RegisterHandler("NewCancelClick", &TContactsForm::NewCancelClick);
  RegisterHandler("AddUpdateClick", &TContactsForm::AddUpdateClick);
  RegisterHandler("DeleteClick", &TContactsForm::DeleteClick);
}

void TContactsForm::FormCreate(TObject* Sender) {
  // The descriptors come from the design texts of the boxes and of
  // RunQuery; InitDynSQL reads them and empties those controls.
  SetBuildMode("ParmBuild");
  InitDynSQL(Sender);
  ListQuery->Open();
}

void TContactsForm::ListQueryAfterOpen(TObject*) {
  TStrings& items = NameList->Items();
  items.Clear();
  for (ListQuery->First(); !ListQuery->Eof(); ListQuery->Next())
    items.Add(ListQuery->Fields(1).AsString());
  NameList->SetItemIndex(0);
  // In new-row mode the boxes stay empty for the next row.
  if (!InNewRowMode()) NameListClick(this);
}

void TContactsForm::NameListClick(TObject*) {
  // Item n of the list is row n of the list query.
  ListQuery->First();
  ListQuery->MoveBy(NameList->ItemIndex());
  EditEmail->SetText(ListQuery->Fields(0).AsString());
  EditName->SetText(ListQuery->Fields(1).AsString());
  EditBorn->SetText(ListQuery->Fields(2).AsString());
  EditBalance->SetText(ListQuery->Fields(3).AsString());
  MemoNotes->SetText(ListQuery->Fields(4).AsString());
}

void TContactsForm::NewCancelClick(TObject* Sender) {
  // Switches the buttons between browse and new-row mode and empties the
  // boxes.
  ToggleNewCancel(Sender);
  const bool newRow = InNewRowMode();
  NameList->SetEnabled(!newRow);
  if (newRow) {
    EditEmail->SetFocus();
  } else {
    ReopenList();  // shows the first row again
    NameList->SetFocus();
  }
}

void TContactsForm::AddUpdateClick(TObject* Sender) {
  // "&Add" inserts, "&Update" updates. On failure the base form has shown
  // why in a box, and the typed row stays for the user to correct.
  const String255 caption = AddUpdate->Caption();
  if (!ExecAddUpdate(Sender, caption)) return;
  ReopenList();
  if (KindOfCaption(caption) == TStatementKind::Insert) EditEmail->SetFocus();
  else NameList->SetFocus();
}

void TContactsForm::DeleteClick(TObject* Sender) {
  if (!ExecDelete(Sender)) return;
  ReopenList();
  NameList->SetFocus();
}

void TContactsForm::ReopenList() {
  ListQuery->Close();
  ListQuery->Open();
}
