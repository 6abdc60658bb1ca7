#pragma once
// TForm1: the second record editor for Table1. It learns the table's layout
// from six callbacks ("DynBuild") instead of from its controls' texts.

#include "RecordEditor.h"
#include "framework/Dyninout.h"

class TForm1 : public TDynSQLClass {
 public:
  explicit TForm1(TComponent* owner);
  std::string ClassName() const override { return "TForm1"; }

  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;
  TEdit* Edit1 = nullptr;
  TButton* Delete = nullptr;
  TEdit* Edit2 = nullptr;
  TEdit* Edit3 = nullptr;
  TButton* NewCancel = nullptr;
  TButton* AddUpdate = nullptr;
  TListBox* ListBox1 = nullptr;
  TDatabase* Database1 = nullptr;
  TQuery* Query1 = nullptr;
  TQuery* FillListBox = nullptr;
  TIntegerField* FillListBoxSEQNUM = nullptr;
  TStringField* FillListBoxCODE = nullptr;
  TStringField* FillListBoxDESCRIPTION = nullptr;
  TDataSource* DataSource1 = nullptr;

  // The row that the list shows when it is read again (RecordEditor.h).
  RecordEditor::KeptRow KeptListRow;

  void FormCreate(TObject* Sender);
  void DeleteClick(TObject* Sender);
  void NewCancelClick(TObject* Sender);
  void AddUpdateClick(TObject* Sender);
  void ListBox1Click(TObject* Sender);
  void FillListBoxAfterOpen(TObject* Sender);

 private:
  // Refreshes the descriptors before the controls are cleared.
  void FetchLocal();
};

extern TForm1* Form1;

// The six descriptor callbacks, registered in this order. Each describes
// the same column or query whatever the command.
void QueryUpdateProc(TDynDescriptor*& Descriptor, String255 Command);
void QueryInsertProc(TDynDescriptor*& Descriptor, String255 Command);
void QueryDeleteProc(TDynDescriptor*& Descriptor, String255 Command);
void SeqNumProc(TDynDescriptor*& Descriptor, String255 Command);
void CodeProc(TDynDescriptor*& Descriptor, String255 Command);
void DescriptionProc(TDynDescriptor*& Descriptor, String255 Command);
