/*
 * Binds a record editor form for Table1 to its design and supplies the descriptors from which the
 * framework builds the table's statements. The constructor ties component and handler names to
 * members; the creation handler then registers the callbacks, three for statement kinds and three
 * for columns, and reopens the list query. Opening that query fills the list, and a click on a row
 * fetches the descriptors again before showing the row. The handlers pass the form to the shared
 * RecordEditor steps, while the callbacks reach its boxes through the global Form1.
 */
#include "Vornik.h"

#include "RecordEditor.h"

// Must point to the live form before a fetch runs, since SeqNumProc and DescriptionProc
// dereference it without a null check.
TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* owner) : TDynSQLClass(owner, "Vornik.form") {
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
  BindComponent(Database1, "Database1");
  BindComponent(Query1, "Query1");
  BindComponent(FillListBox, "FillListBox");
  BindComponent(FillListBoxSEQNUM, "FillListBoxSEQNUM");
  BindComponent(FillListBoxCODE, "FillListBoxCODE");
  BindComponent(FillListBoxDESCRIPTION, "FillListBoxDESCRIPTION");
  BindComponent(DataSource1, "DataSource1");

  RegisterHandler("FormCreate", &TForm1::FormCreate);
  RegisterHandler("DeleteClick", &TForm1::DeleteClick);
  RegisterHandler("NewCancelClick", &TForm1::NewCancelClick);
  RegisterHandler("AddUpdateClick", &TForm1::AddUpdateClick);
  RegisterHandler("ListBox1Click", &TForm1::ListBox1Click);
  RegisterHandler("FillListBoxAfterOpen", &TForm1::FillListBoxAfterOpen);
  RecordEditor::TakeEscape(*this);
}

// The build mode and the callbacks are set before InitDynSQL and before the reopen, whose fetch
// depends on both.
void TForm1::FormCreate(TObject* Sender) {
  SetBuildMode("DynBuild");
  AddDescriptorProc(QueryUpdateProc, "");
  AddDescriptorProc(QueryInsertProc, "");
  AddDescriptorProc(QueryDeleteProc, "");
  AddDescriptorProc(SeqNumProc, "");
  AddDescriptorProc(CodeProc, "");
  AddDescriptorProc(DescriptionProc, "");
  InitDynSQL(Sender);
  RecordEditor::KeepListCurrent(*this);
  // The list query opened while the form loaded, before the build mode was
  // set; reopening it makes the first fetch of the descriptors.
  FillListBox->Close();
  FillListBox->Open();
  Form1->Show();
}

// Does nothing outside the DynBuild mode. CallReason marks the fetch as local only while it runs
// and is empty again afterwards.
void TForm1::FetchLocal() {
  if (GetBuildMode() == "DynBuild") {
    CallReason = "CalledLocal";
    FetchDynDescriptors("Insert");
    CallReason = "";
  }
}

void TForm1::FillListBoxAfterOpen(TObject*) { RecordEditor::FillList(*this); }

void TForm1::ListBox1Click(TObject*) {
  // Taken first, so the row shown is the one clicked whatever the later steps do to the list. The
  // fetch precedes ClearControls, so the callbacks copy the texts that the boxes held before the
  // click.
  const int position = ListBox1->ItemIndex();
  FetchLocal();
  ClearControls("Clear");
  RecordEditor::ShowRow(*this, position);
}

void TForm1::NewCancelClick(TObject* Sender) { RecordEditor::NewCancel(*this, Sender, *Edit2); }

void TForm1::AddUpdateClick(TObject* Sender) { RecordEditor::AddUpdate(*this, Sender, *Edit2); }

void TForm1::DeleteClick(TObject* Sender) { RecordEditor::Delete(*this, Sender); }

// ---- the callbacks ----
//
// A callback receives no form, so SeqNumProc and DescriptionProc read their
// edit boxes through Form1; CodeProc leaves its value to the fetch, which
// reads Edit2 of the form that fetches.
//
// The callback type takes the command by value, so every callback does.
// NOLINTBEGIN(performance-unnecessary-value-param): fixed by TDynDescriptorProc

void QueryUpdateProc(TDynDescriptor*& Descriptor, String255) {
  // The statements run on Query1, not on FillListBox: the framework empties the SQL of the query
  // named here, which would cost the list its SELECT.
  Descriptor->Option = "Update";
  Descriptor->ControlName = "Query1";
}

void QueryInsertProc(TDynDescriptor*& Descriptor, String255) {
  Descriptor->Option = "Insert";
  Descriptor->ControlName = "Query1";
}

void QueryDeleteProc(TDynDescriptor*& Descriptor, String255) {
  Descriptor->Option = "Delete";
  Descriptor->ControlName = "Query1";
}

void SeqNumProc(TDynDescriptor*& Descriptor, String255) {
  Descriptor->TableName = "Table1";
  Descriptor->ColumnName = "SEQNUM";
  // A new row gets the largest SEQNUM plus one: with 7 as the largest, the INSERT uses 8.
  Descriptor->Option = "MaxPlusOne";
  Descriptor->ControlName = "Edit1";
  Descriptor->DataType = "N";
  // Only this column carries the key flag; CodeProc and DescriptionProc set none.
  Descriptor->KeyFlag = "P";
  Descriptor->Value = Form1->Edit1->Text();
}

void CodeProc(TDynDescriptor*& Descriptor, String255) {
  Descriptor->TableName = "Table1";
  Descriptor->ColumnName = "CODE";
  Descriptor->ControlName = "Edit2";
  Descriptor->DataType = "T";
}

void DescriptionProc(TDynDescriptor*& Descriptor, String255) {
  Descriptor->TableName = "Table1";
  Descriptor->ColumnName = "DESCRIPTION";
  Descriptor->ControlName = "Edit3";
  Descriptor->DataType = "T";
  // A copy made when the callback runs; text typed later reaches Value only through another fetch.
  Descriptor->Value = Form1->Edit3->Text();
}
// NOLINTEND(performance-unnecessary-value-param)
