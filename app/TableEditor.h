#pragma once
// TTableEditor: a record editor for any table, from a design read at run
// time (vornikp --form FILE). It works as the control-text editor (TForm2)
// does, with any number of columns in any order: the design follows the
// same conventions, and the form finds its components by their roles.
//
// A design of this class holds, in any order:
//  - one list box whose items name the column it lists ("Display
//    TABLE.COLUMN", "DataGroup 1");
//  - an edit box or memo per column, its text the column's description
//    ("1 TABLE.COLUMN S", with "P" for a key column, "MaxPlusOne" for a key
//    that an INSERT generates);
//  - a query whose SQL lines are the statement kinds ("INSERT", "UPDATE",
//    "DELETE"), and one other query, the list query, whose rows the list
//    shows (its fields, if it has persistent ones, include every column);
//  - a database component naming the alias, which the queries name;
//  - the buttons NewCancel and AddUpdate, and Delete for a table with a key.
// It binds the handlers FormCreate, ListBox1Click, FillListBoxAfterOpen,
// NewCancelClick, AddUpdateClick and DeleteClick; Escape in new-record mode
// acts as Cancel. Without a key column (no "P") it adds rows but updates
// none: AddUpdate is enabled in new-record mode only. Its list stays
// current while others change the table, as the sample editors' does
// (RecordEditor::KeepListCurrent); without a key a refresh selects the
// first row.
//
// What the table's schema tells (read when the form is created) decides
// the rest: a key that the database numbers is shown read-only and left out
// of an INSERT, which gives the new key back (RETURNING); a new row's boxes
// start at NULL, grey with the column's default, which a box left so
// applies; a box tells NULL (grey "NULL", Ctrl+Shift+Delete) from the
// empty text; an Update sets only the columns whose boxes the user
// changed and keeps the row selected; values that the database would
// store otherwise than typed are refused first (CheckValues); a message of
// the database that names a column puts the focus on its box. A view or a
// table takes what its schema says it takes (CanInsert, CanUpdate,
// CanDelete).
//
// A design that breaks these conventions is refused while it loads, with
// the design's name and the line of the component at fault; so is a
// "Display" item that names no column, or one that the list query's
// persistent fields lack, a list box without items, a "DataGroup" item
// without a number. So is whatever the creation handler finds (the form
// refuses its faults): a list query that does not open, one that lacks a
// listed column, a query that the design opens and that fails, and a
// handler of the form's that an event asks for before the form has been
// created (a list query opened in the design with AfterOpen =
// ListBox1Click), at the line of the property that names it.
//
// A lookup box (TLookupBox) beside a key box and a filter box (TFilterBox)
// above the list find rows (RowFinders.h); an unknown key in a lookup's
// key box is refused before the statement.

#include <string>
#include <vector>

#include "RecordEditor.h"
#include "RowFinders.h"
#include "framework/Dyninout.h"

class TTableEditor : public TDynSQLClass {
 public:
  // designResource: the registered design to load (RegisterDesignFile).
  TTableEditor(TComponent* owner, const std::string& designResource);
  std::string ClassName() const override { return "TTableEditor"; }

  // The components by their roles, found when the design has loaded.
  TListBox* ListBox1 = nullptr;
  TQuery* FillListBox = nullptr;
  TButton* NewCancel = nullptr;
  TButton* AddUpdate = nullptr;
  TButton* Delete = nullptr;  // none in a design without one

  // The row that the list shows when it is read again (RecordEditor.h).
  RecordEditor::KeptRow KeptListRow;

  // The handlers that the editors' shared steps (RecordEditor.h) call;
  // the others are the form's own.
  void NewCancelClick(TObject* Sender);
  void ListBox1Click(TObject* Sender);

  // An UPDATE is refused while a box shows a value cut to the 255
  // characters that it carries: it would write the cut value back.
  bool ExecAddUpdate(TObject* Sender, const String255& Caption) override;
  // A Delete reads the list again: with a filter typed meanwhile.
  bool ExecDelete(TObject* Sender) override {
    if (!TDynSQLClass::ExecDelete(Sender)) return false;
    finders_.ApplyPendingFilter();
    return true;
  }

  // The box in which a new row starts: the first column box that Tab
  // reaches (a generated key is none), else the first column box.
  TControl& FirstBox() const;

  // What the table lets the editor do, as its schema says once the form
  // has been created (a view may take none of them): New and Add, Update
  // (also only where a column is not in the key), Delete.
  bool CanInsert() const { return canInsert_; }
  bool CanUpdate() const { return canUpdate_; }
  bool CanDelete() const { return canDelete_; }
  // The editor that F2 in a lookup box opened on its row (RowFinders.h).
  TTableEditor* OpenedRowEditor() const { return finders_.OpenedEditor(); }
  // The list query's field whose values the list shows (the list is
  // patched with its text, RecordEditor.h); nullptr when the query does not
  // give it.
  TField* ListedField() const { return FillListBox ? FillListBox->FindField(displayField_) : nullptr; }

 protected:
  // Checks the design's conventions, before the creation handler runs.
  void Loaded() override;
  // A fault of the loaded step names the design line.
  void LoadingFault(const TComponent& at, int line, const std::exception& fault) override;
  // The statements as the table's schema wants them: an INSERT leaves out
  // what the database numbers and, for a box left at NULL, what it has a
  // default for, and gives back the new row's key (RETURNING); an UPDATE
  // sets only the columns whose boxes the user changed; an empty text box
  // stores the empty text, a box at NULL stores NULL.
  void AdjustCollected(TStatementKind kind, TStatementColumns& collected) override;
  void AdjustBuilt(TStatementKind kind, TBuiltStatement& built) override;
  // A message of the database that names a column puts the focus on its box.
  void StatementFailed(const std::string& errorText) override;

 private:
  void FormCreate(TObject* Sender);
  void FillListBoxAfterOpen(TObject* Sender);
  void AddUpdateClick(TObject* Sender);
  void DeleteClick(TObject* Sender);

  struct ColumnBox {
    TControl* box;
    std::string field;  // the list query's field of the column
    bool key = false;   // a key column: read-only in browse mode
    std::string written;  // the column as the statements write it
    TColumnSchema schema;  // as the database describes it
    bool described = false;  // the schema has the column
    bool numbered = false;   // the database numbers it: never typed, never sent
    bool maxPlusOne = false;  // a new row gets the largest value plus one
  };
  struct CutValue {
    ColumnBox column;
    std::size_t length;  // in characters
  };
  [[noreturn]] void DesignFault(const TComponent& at, const std::string& what) const;
  [[noreturn]] void DesignFault(const TComponent& at, int line, const std::string& what) const;
  // True when the fault's message names this design's file and a line.
  bool NamesTheDesignLine(const std::exception& fault) const;
  // A handler that needs the creation handler to have found the columns
  // raises, before it has, a fault that names the handler.
  void RequireCreated(const char* handler) const;
  // The list box's items, read as the framework will read them: each list
  // box has a first item, and a "DataGroup" item gives a number.
  void CheckListItems(TListBox& list) const;
  // The list box's "Display" item names a column (displayField_), and one
  // that the list query gives where its fields are known while the design
  // loads (persistent fields, or a query open in the design).
  void CheckListedColumn();
  void SetText(TControl& box, const std::string& text);
  // Reads the table's schema and what it lets the editor do.
  void DescribeColumns();
  // The boxes of a new row: empty, each at NULL with its default (or what
  // the database fills in) as the grey text.
  void StartNewRow();
  // Before a statement: values that the database would take otherwise than
  // typed (a date that is none, more decimals than the column keeps, a
  // text longer than the column); false after a box that says which and
  // with the focus on its box.
  bool CheckValues(TStatementKind kind);
  const ColumnBox* BoxOf(int componentIndex) const;
  // The query that runs the statements (the framework empties its SQL).
  TQuery* StatementQuery() const;
  // AddUpdate is enabled where its statement can run; a key box takes
  // typing only in new-record mode (in browse mode a typed key would name
  // a row that was never shown).
  void EnableButtons();

  std::vector<ColumnBox> columns_;
  std::string displayField_;  // the list query's field that the list shows
  bool keyed_ = false;
  bool ready_ = false;  // the creation handler has found the columns
  bool listed_ = false;  // the list query has listed its rows once
  std::vector<CutValue> cut_;  // boxes whose shown value was cut
  bool canInsert_ = true, canUpdate_ = true, canDelete_ = true;
  std::string table_;  // as the statements write it
  std::vector<std::string> insertKey_;  // the key columns that the last INSERT returns
  std::vector<std::string> typedKey_;   // the key values that it was given, where typed
  bool added_ = false;  // the last Add stored its row
  RowFinders finders_;  // the lookups and the list's filter
};

extern TTableEditor* TableEditor;
