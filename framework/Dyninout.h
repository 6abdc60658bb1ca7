#pragma once
// TDynSQLClass: the base form that writes its own INSERT, UPDATE and DELETE
// statements from descriptions of the form's columns.
//
// A derived form describes its columns in one of two build modes:
//  - "ParmBuild": the design-time texts of its controls hold the column
//    descriptions ("1 TABLE1.SEQNUM I P MaxPlusOne"), a query lists the
//    statement kinds it runs, a list box its display column;
//  - "DynBuild": registered callbacks fill one descriptor record each,
//    whenever the form needs the columns.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/Statements.h"
#include "platform/Platform.h"

// One of the three command buttons, found by name.
struct TButtonRef {
  String255 Caption;
  std::int16_t ComponentIndex = -1;
};

// The object attached to one Registry key.
struct TComponentEntry : TObject {
  std::int16_t ComponentIndex = -1;
  String255 ControlClass;
};

// One column text, or one line of a statement-kind query.
struct TParmDescriptor {
  ShortString<50> ColumnName;
  ShortString<10> DataType;
  ShortString<20> KeyFlag;
  ShortString<20> ControlClass;
  ShortString<20> KeyGen;
  std::int16_t ComponentIndex = -1;
  std::int16_t DataGroup = 0;
  TParmDescriptor* Next = nullptr;
};

// The display items of one list box.
struct TDisplayDescriptor {
  String255 DisplayColumn;
  std::int16_t ComponentIndex = -1;
  std::int16_t DataGroup = 0;
  TDisplayDescriptor* Next = nullptr;
};

// One column or query description, filled by one callback.
struct TDynDescriptor {
  String255 TableName;
  String255 ColumnName;
  String255 Option;
  String255 ControlName;
  String255 ControlClass;
  String255 Value;
  ShortString<1> DataType;
  ShortString<1> KeyFlag;
  std::int16_t ComponentIndex = -1;
  std::int16_t Reserved1 = 0;
  std::int16_t Reserved2 = 0;
  TDynDescriptor* Next = nullptr;
};

// A descriptor callback: fills the record that Descriptor designates.
using TDynDescriptorProc = void (*)(TDynDescriptor*& Descriptor, String255 Command);

struct TDynProcNode {
  TDynDescriptorProc Proc = nullptr;
  TDynProcNode* Next = nullptr;
};

// The columns of one statement as the form's descriptors give them, with
// the table that the statement names and the query component that runs it.
struct TStatementColumns {
  std::string Table;
  std::vector<TColumnValue> Columns;
  std::int16_t QueryIndex = -1;  // -1 when no query entry names the kind
};

// What a collector hands back besides its working values, when its caller
// asks for it: the columns with the values that the statement takes, for
// the checks before it runs, and an INSERT's fallback lists, which are
// otherwise left in the form's fields of the same names.
struct TCollected {
  TStatementColumns Columns;
  std::string InsertColumns;
  std::string InsertValues;
  int ParamCount = 0;
};

// One entry of a form's descriptor list, as either build mode gives it:
// a query entry, which names the statement kind that its query runs, or a
// column entry.
struct TDescriptorEntry {
  bool IsQuery = false;
  std::string KindWord;  // a query entry's kind word, as written ("INSERT", "Update")
  // What the entry names. A query entry carries only its ComponentIndex.
  // A column entry's Value is the descriptor's own in "DynBuild" mode and
  // empty in "ParmBuild" mode, whose values are the controls' texts.
  TColumnValue Column;
  std::string Written;      // the column as the descriptor writes it: "TABLE1.CODE"
  std::string ControlName;  // "DynBuild": the control that the callback named
};

class TDynSQLClass : public TForm {
 public:
  TDynSQLClass(TComponent* owner, std::string designResource);
  ~TDynSQLClass() override;
  std::string ClassName() const override { return "TDynSQLClass"; }

  // Fields, in declared order.
  String255 CallReason;
  TParmDescriptor* ParmFirst = nullptr;
  TParmDescriptor* ParmLast = nullptr;
  TButtonRef* AddUpdateButton = nullptr;
  TButtonRef* NewCancelButton = nullptr;
  TButtonRef* DeleteButton = nullptr;
  TDisplayDescriptor* DisplayFirst = nullptr;
  TDisplayDescriptor* DisplayLast = nullptr;
  TDynDescriptor* DynFirst = nullptr;
  TDynDescriptor* DynLast = nullptr;
  TDynProcNode* ProcFirst = nullptr;
  TDynProcNode* ProcLast = nullptr;
  String255 BuildMode;
  // The fallback state of one INSERT with a generated key, for a statement
  // that a caller runs through ExecSQLText: AppendClause extends the lists,
  // ExecSQLText takes the state with the statement and leaves it empty. The
  // form's own statements carry their fallback with them and leave these
  // alone. They grow to whatever length the statement needs, so that no
  // statement is cut.
  std::string InsertColumns;
  std::string InsertValues;
  std::string FallbackSQL;
  std::int16_t ParamCount = 0;
  TStringList* Registry = nullptr;

  // The four dynamically dispatched operations.
  virtual void InitDynSQL(TObject* Sender);
  virtual void ToggleNewCancel(TObject* Sender);
  // Both return true when the statement ran and did what it should.
  virtual bool ExecAddUpdate(TObject* Sender, const String255& Caption);
  virtual bool ExecDelete(TObject* Sender);

  void SetBuildMode(const String255& Mode);
  String255 GetBuildMode() const;

  // True while the form is entering a new row: the mode from which
  // ToggleNewCancel returns to edit mode. The live caption of New/Cancel
  // decides: any caption but "&New" is new-row mode. A form without that
  // button goes by the Add/Update caption (any but "&Update"), and without
  // that one too by the Delete button (disabled); a form with none of the
  // three is in edit mode.
  bool InNewRowMode() const;

  String255 SplitBefore(const String255& S, const String255& Sep) const;
  String255 SplitAfter(const String255& S, const String255& Sep) const;
  String255 GetControlText(std::int16_t ComponentIndex) const;

  TParmDescriptor* GetParmFirst() const { return ParmFirst; }
  TDynDescriptor* GetDynFirst() const { return DynFirst; }
  TDynDescriptor* GetDynLast() const { return DynLast; }
  void SetDynFirst(TDynDescriptor* Value) { DynFirst = Value; }
  void SetDynLast(TDynDescriptor* Value) { DynLast = Value; }
  void FreeDynList();
  void FreeProcList();

  // Control-text descriptors.
  TParmDescriptor* ParseControlDescriptor(const String255& Text, std::int16_t Index,
                                          const String255& ClassName);
  void AddDisplayDescriptors(std::int16_t Index);

  // Callback descriptors.
  void AddDescriptorProc(TDynDescriptorProc Proc, const String255& Command);
  void FetchDynDescriptors(const String255& Command);

  // Clearing the data controls.
  void ClearControls(const String255& Command);
  void ClearControl(const String255& Command, std::int16_t ComponentIndex);

  // Statements.
  //
  // ExecSQLText runs Statement with the fallback state that the fields
  // hold (FallbackSQL, ParamCount), which it takes and empties first, so
  // they are empty however it ends; RunBuilt does the running. The fallback
  // insert runs only when the statement failed because its generated key
  // had no value (an empty table); any other failure shows that
  // statement's own error. A generated key that another user took first
  // runs the statement again, up to kKeyTries times in all.
  std::int16_t ExecSQLText(const std::string& Statement, std::int16_t QueryIndex);
  static constexpr int kKeyTries = 40;
  // How many statements the last ExecSQLText sent: the statement, its
  // repeats and the fallback insert.
  int Tries() const { return tries_; }
  void WMDynSQLMessage(TMessage& Message);
  // Thin forms of QuoteSqlValue and AppendSqlClause (Statements.h);
  // AppendClause extends the form's fallback lists for an "Insert" and
  // does nothing for a kind other than "Insert", "Update" or "Delete".
  static std::string QuoteValue(const String255& Value, const ShortString<10>& DataType);
  void AppendClause(const std::string& Column, const std::string& Value, std::string& ColumnList,
                    std::string& ValueList, const std::string& Kind, const std::string& KeyFlag);
  // The statement kind of an Add/Update caption: only "&Add" exactly inserts.
  static TStatementKind KindOfCaption(const String255& Caption);
  // The columns of one statement from the descriptors of the build mode:
  // in "ParmBuild" mode the texts of the described controls are read (but
  // not that of a key which an INSERT generates), in "DynBuild" mode the
  // callbacks are fetched afresh with the kind's word. Without a build mode
  // there are none. Changes no control.
  TStatementColumns CollectColumns(TStatementKind Kind);
  // The entries of the build mode's descriptor list as the form holds it
  // now, in list order: no callback is fetched and no control read. Empty
  // without a build mode.
  std::vector<TDescriptorEntry> DescriptorEntries() const;
  // The working values of one INSERT or UPDATE (chosen by Caption) or one
  // DELETE, from one build mode's descriptors: the table, the two clause
  // lists, the query that runs it, and GenerateKey set to 1 when an INSERT
  // generates a key. ExecAddUpdate and ExecDelete call the one of their
  // build mode and join the statement from what it gives. With Collected,
  // the columns and an INSERT's fallback lists go there; without, the
  // fallback lists go to the form's InsertColumns, InsertValues and
  // ParamCount.
  void CollectParmAddUpdate(std::string& TargetTable, std::string& ColumnList,
                            std::string& ValueList, const String255& Caption,
                            std::int16_t& QueryIndex, std::int16_t& GenerateKey,
                            TCollected* Collected = nullptr);
  void CollectDynAddUpdate(std::string& TargetTable, std::string& ColumnList,
                           std::string& ValueList, const String255& Caption,
                           std::int16_t& QueryIndex, std::int16_t& GenerateKey,
                           TCollected* Collected = nullptr);
  void CollectParmDelete(std::string& TargetTable, std::string& WhereList,
                         std::int16_t& QueryIndex, TCollected* Collected = nullptr);
  void CollectDynDelete(std::string& TargetTable, std::string& WhereList,
                        std::int16_t& QueryIndex, TCollected* Collected = nullptr);

  // Checks the column descriptors against the live tables, as the schema
  // of each tells it: each names a column of its table, its type letter
  // writes the column's values as the column takes them (bare for numbers,
  // quoted for everything else), and a MaxPlusOne column cannot take a
  // NULL (Max of an empty table is NULL, which such a column would store);
  // an edit box or memo takes no more characters than its text column
  // holds. Every mismatch (the component,
  // the column and the fault) goes into one warning box, and the form
  // works on. InitDynSQL runs it in "ParmBuild" mode, the first fetch of
  // the callbacks in "DynBuild" mode. A form whose database is not
  // connected then is not checked.
  void CheckDescriptors();
  // Before a statement of that kind runs over the collected columns:
  // false, after an error box that names the column and with the focus in
  // its box, when a value to be stored is one that the schema says the
  // column cannot take (an empty value for a NOT NULL or primary key
  // column that has no default and is not generated, text in a number
  // column). The database answers for everything else. Without a connected
  // database: true.
  bool CheckColumnValues(TStatementKind Kind, const TStatementColumns& Collected);

  // ---- The row as it was shown ----
  //
  // Whenever the program sets the text of a key column's box (a row is
  // shown: a click, the first row after a reopen, the row that a refresh
  // keeps), the form reads that row by its key and keeps the values of
  // every column that its descriptors name, as the database gives them in
  // text (a NULL told apart from an empty text). A key that the user types
  // names a row that was never shown. An UPDATE or a DELETE then writes
  // only over the row as it was shown (RunStatement).
  void TextSetByProgram(TControl& control) override;
  // The row kept for the key now in the key boxes, in the order of the
  // columns given, or none when that row was not shown (or not there).
  std::optional<TQuery::RowTexts> ShownRow(const std::vector<TColumnValue>& columns) const;

  // The allocation guard, tested before the framework makes one of its
  // records: false, after a "Not enough memory" warning box, when the
  // largest free block of the heap (MaxAvail) is smaller than 4 bytes.
  bool MemoryGuard();

 protected:
  // ---- For a form that writes its statements its own way ----
  //
  // Hooks that the generated editor overrides; the base form's leave the
  // statements as its descriptors make them.
  // The columns of a statement of that kind as collected, before anything
  // is built from them or checked: a form may leave columns out (Omitted),
  // take an empty value as the empty text (EmptyText) or name the table.
  virtual void AdjustCollected(TStatementKind /*Kind*/, TStatementColumns& /*Collected*/) {}
  // An INSERT or UPDATE as joined, before it runs.
  virtual void AdjustBuilt(TStatementKind /*Kind*/, TBuiltStatement& /*Built*/) {}
  // After the error box of a statement that failed, with its text.
  virtual void StatementFailed(const std::string& /*ErrorText*/) {}

 private:
  void FreeParmList();
  void FreeDisplayList();
  // Releases every TComponentEntry of the Registry and empties it.
  void FreeRegistryEntries();
  void ScanControlTexts();
  void ScanRegistry();
  void ButtonStep(TButton& button, std::int16_t index);
  // The button that a reference names; nullptr for no reference.
  TButton* ReferencedButton(const TButtonRef* ref) const;

  int tries_ = 0;

  std::vector<TDescriptorEntry> ParmEntries() const;
  std::vector<TDescriptorEntry> DynEntries() const;
  TStatementColumns CollectParmColumns(TStatementKind kind);
  TStatementColumns CollectDynColumns(TStatementKind kind);
  // The columns of a statement of that kind from one build mode's entries;
  // fromControlTexts reads each column's value from its control and takes
  // every column's table ("ParmBuild"), else the values are the entries'
  // and only a table that is named counts ("DynBuild").
  TStatementColumns CollectFrom(const std::vector<TDescriptorEntry>& entries, TStatementKind kind,
                                bool fromControlTexts);
  // What the Collect... operations hand back: the working values from the
  // columns, and into Collected (or the form's fallback fields when it is
  // nullptr) the columns and the fallback lists; true when a key is
  // generated.
  bool TakeWorkingValues(TStatementKind kind, TStatementColumns collected,
                         std::string& TargetTable, std::string& ColumnList,
                         std::string& ValueList, std::int16_t& QueryIndex,
                         TCollected* Collected);
  void SetFallbackLists(const TClauseLists& lists);
  // Empties the fields of the fallback state.
  void EmptyFallbackState();
  // Runs a built statement, with its fallback insert and the count of its
  // parameters, through the query at queryIndex: ExecSQLText's result (1
  // when it ran, 0 after an error box).
  std::int16_t RunBuilt(const TBuiltStatement& built, std::int16_t queryIndex);
  // ExecAddUpdate and ExecDelete, once the statement is joined: runs it
  // (RunBuilt) through the query at queryIndex. True when it ran and did
  // what it should (an UPDATE or a DELETE changed a row); an INSERT or a
  // DELETE then empties the controls.
  bool RunStatement(TStatementKind kind, const TBuiltStatement& built, std::int16_t queryIndex,
                    const TStatementColumns& collected);
  // The database of the query at that index when it is connected, else
  // nullptr.
  TDatabase* ConnectedDatabaseOf(std::int16_t queryIndex) const;
  // True for the option "MaxPlusOne" (in any case): a column that an
  // INSERT generates as Max(column) + 1.
  static bool IsGeneratedKey(const std::string& option);

  bool descriptorsChecked_ = false;

  // The row as it was shown (TextSetByProgram), by the key it was read by.
  struct TKeptShownRow {
    std::vector<std::string> key;      // the key columns' values, in descriptor order
    std::vector<std::string> columns;  // the columns read, as the statements write them
    std::optional<TQuery::RowTexts> values;  // none when no row had the key
  };
  std::optional<TKeptShownRow> shown_;
  std::unique_ptr<TQuery> rowReader_;  // reads the rows, on the statements' database
  bool settingRow_ = false;  // the form itself sets the boxes: no row is shown
  TQuery& RowReader(const std::string& databaseName);
  void KeepRow(const std::vector<TColumnValue>& columns, std::optional<TQuery::RowTexts> values);
  // An UPDATE or a DELETE with a check of the row as it was shown: in one
  // transaction, the row read again with a lock and compared; the statement
  // runs only over an unchanged row (or none), else the conflict box asks.
  // RunBuilt's result: 1 when the statement ran, else 0.
  std::int16_t RunChecked(TStatementKind kind, const TBuiltStatement& built, std::int16_t queryIndex,
                          const TStatementColumns& collected);
  // The statement's attempts (and an INSERT's fallback) on the query,
  // without a box: false with the failure's text.
  bool RunAttempts(const TBuiltStatement& built, TQuery& query, std::string& errorText);
};

constexpr unsigned WM_DYNSQL = WM_USER + 100;  // 1124
