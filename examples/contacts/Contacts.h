#pragma once
// TContactsForm: a record editor for the table Contacts, written on the
// base form TDynSQLClass. Its boxes carry their column descriptors in the
// design (Contacts.form), so the unit holds no SQL but the list query's.

#include <string>

#include "framework/Dyninout.h"

class TContactsForm : public TDynSQLClass {
 public:
  explicit TContactsForm(TComponent* owner);
  std::string ClassName() const override { return "TContactsForm"; }

  // The components that the handlers use, bound by name after the design
  // has loaded.
  TListBox* NameList = nullptr;
  TEdit* EditEmail = nullptr;
  TEdit* EditName = nullptr;
  TEdit* EditBorn = nullptr;
  TEdit* EditBalance = nullptr;
  TMemo* MemoNotes = nullptr;
  TButton* NewCancel = nullptr;
  TButton* AddUpdate = nullptr;
  TButton* Delete = nullptr;
  TQuery* ListQuery = nullptr;

  // The handlers that the design names.
  void FormCreate(TObject* Sender);
  void ListQueryAfterOpen(TObject* Sender);
  void NameListClick(TObject* Sender);
  void NewCancelClick(TObject* Sender);
  void AddUpdateClick(TObject* Sender);
  void DeleteClick(TObject* Sender);

 private:
  void ReopenList();
};

// The script that makes the example's database (contacts_db.sql).
extern const char* const kContactsScript;
