#pragma once
// TForm2: the main window, a record editor for Table1 whose controls carry
// their column descriptions in their design-time texts ("ParmBuild").

#include "RecordEditor.h"
#include "framework/Dyninout.h"

class TForm2 : public TDynSQLClass {
 public:
  explicit TForm2(TComponent* owner);
  std::string ClassName() const override { return "TForm2"; }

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
  TDataSource* DataSource1 = nullptr;
  TQuery* FillListBox = nullptr;
  TIntegerField* FillListBoxSEQNUM = nullptr;
  TStringField* FillListBoxCODE = nullptr;
  TStringField* FillListBoxDESCRIPTION = nullptr;
  TQuery* Query1 = nullptr;
  TDatabase* Database1 = nullptr;

  // The row that the list shows when it is read again (RecordEditor.h).
  RecordEditor::KeptRow KeptListRow;

  void FormCreate(TObject* Sender);
  void DeleteClick(TObject* Sender);
  void NewCancelClick(TObject* Sender);
  void AddUpdateClick(TObject* Sender);
  void ListBox1Click(TObject* Sender);
  void FillListBoxAfterOpen(TObject* Sender);
};

extern TForm2* Form2;
