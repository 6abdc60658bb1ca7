/*
 * Ties a form's controls and events to the shared RecordEditor templates, which do the list, add,
 * update and delete work. Opening FillListBox leads to FillListBoxAfterOpen, which fills ListBox1
 * and, in browse mode, calls ListBox1Click to copy the selected row into the three edit boxes.
 */
#include "Paramsql.h"

#include "RecordEditor.h"

TForm2* Form2 = nullptr;

TForm2::TForm2(TComponent* owner) : TDynSQLClass(owner, "Paramsql.form") {
  BindComponent(Label1, "Label1");
  BindComponent(Label2, "Label2");
  BindComponent(Label3, "Label3");
  BindComponent(Edit1, "Edit1");
  BindComponent(Delete, "Delete");
  BindComponent(Edit2, "Edit2");
  BindComponent(Edit3, "Edit3");
  BindComponent(NewCancel, "NewCancel");
  BindComponent(AddUpdate, "AddUpdate");
  BindComponent(ListBox1, "ListBox1");
  BindComponent(DataSource1, "DataSource1");
  BindComponent(FillListBox, "FillListBox");
  BindComponent(FillListBoxSEQNUM, "FillListBoxSEQNUM");
  BindComponent(FillListBoxCODE, "FillListBoxCODE");
  BindComponent(FillListBoxDESCRIPTION, "FillListBoxDESCRIPTION");
  BindComponent(Query1, "Query1");
  BindComponent(Database1, "Database1");

  RegisterHandler("FormCreate", &TForm2::FormCreate);
  RegisterHandler("DeleteClick", &TForm2::DeleteClick);
  RegisterHandler("NewCancelClick", &TForm2::NewCancelClick);
  RegisterHandler("AddUpdateClick", &TForm2::AddUpdateClick);
  RegisterHandler("ListBox1Click", &TForm2::ListBox1Click);
  RegisterHandler("FillListBoxAfterOpen", &TForm2::FillListBoxAfterOpen);
  RecordEditor::TakeEscape(*this);
}

void TForm2::FormCreate(TObject* Sender) {
  // KeyFields reads this mode later: under ParmBuild it takes a key's name from the descriptor's
  // Written text, so "TABLE1.SEQNUM" gives SEQNUM.
  SetBuildMode("ParmBuild");
  // Turns the design-time texts into descriptors and empties the controls.
  InitDynSQL(Sender);
  RecordEditor::KeepListCurrent(*this);
  FillListBox->SetActive(true);
  FillListBox->Close();
  FillListBox->Open();
}

void TForm2::FillListBoxAfterOpen(TObject*) { RecordEditor::FillList(*this); }

void TForm2::ListBox1Click(TObject*) {
  // Taken before the controls are cleared, so clearing cannot change which row is shown; position
  // 2 is the query's third row.
  const int position = ListBox1->ItemIndex();
  ClearControls("Clear");
  RecordEditor::ShowRow(*this, position);
}

void TForm2::NewCancelClick(TObject* Sender) { RecordEditor::NewCancel(*this, Sender, *Edit2); }

// Edit2 gets the focus only after a successful insert; an update returns it to the list.
void TForm2::AddUpdateClick(TObject* Sender) { RecordEditor::AddUpdate(*this, Sender, *Edit2); }

void TForm2::DeleteClick(TObject* Sender) { RecordEditor::Delete(*this, Sender); }
