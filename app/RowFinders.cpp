#include "RowFinders.h"

#include <cctype>
#include <utility>
#include <initializer_list>
#include <string_view>

#include "FormGenerator.h"
#include "RecordEditor.h"
#include "TableEditor.h"
#include "platform/Platform.h"
#include "platform/Translate.h"

namespace {

// Suggestions that one read gives.
constexpr int kPage = 50;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// The top-level words of a statement (outside quotes, comments and
// parentheses), in lower case, with their places.
std::vector<std::pair<std::string, std::size_t>> TopLevelWords(const std::string& sql) {
  std::vector<std::pair<std::string, std::size_t>> words;
  int depth = 0;
  for (std::size_t i = 0; i < sql.size();) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      std::size_t j = i + 1;
      while (j < sql.size() && !(sql[j] == c && (j + 1 >= sql.size() || sql[j + 1] != c))) j += sql[j] == c ? 2 : 1;
      i = j + 1;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      i = sql.find('\n', i);
      if (i == std::string::npos) break;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      i = sql.find("*/", i + 2);
      if (i == std::string::npos) break;
      i += 2;
    } else if (c == '(' || c == ')') {
      depth += c == '(' ? 1 : -1;
      ++i;
    } else if (IsWordChar(c)) {
      std::size_t j = i;
      while (j < sql.size() && IsWordChar(sql[j])) ++j;
      if (depth == 0) words.emplace_back(Lower(sql.substr(i, j - i)), i);
      i = j;
    } else {
      ++i;
    }
  }
  return words;
}

// True for a decimal number as SQL writes one: a sign, digits, a point.
bool LooksLikeNumber(const std::string& text) {
  std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(text[i]))) digits = true;
    else if (text[i] == '.' && !point) point = true;
    else return false;
  }
  return digits;
}

// The stored name of the column that the list shows: its "Display"
// item's TABLE.COLUMN as the table's schema names it (a bare name on
// PostgreSQL is folded), else `field`, the list query's field.
std::string StoredListedColumn(TDatabase& db, TTableEditor& form, const std::string& field) {
  // The form has read the items into its display descriptors (and emptied
  // the list); the list shows the last one's column.
  std::string written;
  for (const TDisplayDescriptor* d = form.DisplayFirst; d; d = d->Next) written = d->DisplayColumn.str();
  const std::size_t dot = written.find('.');
  if (dot == std::string::npos) return field;
  try {
    const TTableSchema schema = db.TableSchema(written.substr(0, dot));
    if (const TColumnSchema* c = schema.FindColumn(written.substr(dot + 1))) return c->Name;
  } catch (const EDatabaseError&) {
    // A list of another table than the one named: the field's name.
  }
  return field;
}

// The pieces of a text, one after the other.
std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view p : parts) text += p;
  return text;
}

// The form's table, as its column descriptors name it ("TABLE.COLUMN").
std::string OwnTable(const TDynSQLClass& form) {
  for (const TParmDescriptor* d = form.GetParmFirst(); d; d = d->Next) {
    const std::string column = d->ColumnName.str();
    const std::size_t dot = column.find('.');
    if (d->ControlClass != "TQuery" && dot != std::string::npos) return IdentifierText(column.substr(0, dot));
  }
  return "";
}

}  // namespace

std::optional<TFilteredList> FilteredListSql(const std::string& sql, const std::string& condition) {
  std::string text = sql;
  while (!text.empty() && (std::isspace(static_cast<unsigned char>(text.back())) || text.back() == ';')) text.pop_back();
  std::size_t where = std::string::npos;
  std::size_t end = text.size();  // where the condition ends: ORDER BY, LIMIT, OFFSET, FETCH or FOR
  const auto words = TopLevelWords(text);
  int selects = 0;
  for (std::size_t k = 0; k < words.size(); ++k) {
    const std::string& w = words[k].first;
    if (w == "select") ++selects;
    if (w == "group" || w == "having" || w == "union" || w == "intersect" || w == "except" || w == "window" ||
        selects > 1)
      return std::nullopt;
    if (w == "where" && where == std::string::npos && end == text.size()) where = words[k].second;
    const bool orderBy = w == "order" && k + 1 < words.size() && words[k + 1].first == "by";
    if ((orderBy || w == "limit" || w == "offset" || w == "fetch" || w == "for") && end == text.size())
      end = words[k].second;
  }
  if (selects != 1) return std::nullopt;
  const std::string head = text.substr(0, end);
  const std::string tail = end < text.size() ? " " + text.substr(end) : "";
  auto trimmed = [](std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
  };
  TFilteredList out;
  if (where == std::string::npos) {
    out.filtered = trimmed(head) + " where " + condition + tail;
  } else {
    std::string own = trimmed(head.substr(where + 5));
    own.erase(0, own.find_first_not_of(" \t\r\n"));
    out.filtered = text.substr(0, where + 5) + " (" + own + ") and " + condition + tail;
  }
  out.count = "select count(*) from (" + trimmed(head) + ") vornik_all_rows";
  return out;
}

// ---- lookups ----

struct RowFinders::Lookup {
  TTableEditor* form = nullptr;
  TLookupBox* box = nullptr;
  std::string column;  // the key box's column, for messages
  bool numberKey = false;  // the referenced key is a number column
  TQuery name{nullptr}, prefix{nullptr}, contains{nullptr};
  // SQLite's full-text table of the names, when the database holds it:
  // those that contain a text of three characters or more are read
  // through it (`searched`), checked as `contains` checks them.
  bool search = false;
  TQuery searched{nullptr};
  std::string typed;
  int phase = 0;  // 0: names that start with the text; 1: that contain it; 2: no more
  int offset = 0;

  static void SetUp(TQuery& q, const std::string& database, const std::string& sql) {
    q.SetDatabaseName(database);
    q.SQL().Add(sql);
    q.Prepare();
  }

  // The name of the row with that key, or none.
  std::optional<std::string> NameOf(const std::string& key) {
    name.Close();
    name.Params(0).SetAsString(key);
    try {
      name.Open();
    } catch (const EDatabaseError&) {
      // A text that the key's type does not take (PostgreSQL) names no row.
      name.Close();
      return std::nullopt;
    }
    name.First();
    if (name.Eof()) return std::nullopt;
    return name.Fields(0).AsString();
  }

  void ShowName() {
    const std::string key = box->KeyBox()->Text();
    box->SetText(key.empty() ? "" : NameOf(key).value_or(""));
  }

  // The next page of suggestions, from the phase and offset reached. A
  // keystroke's page (`keystroke`) ends with the names that start with the
  // text when there are any: those that contain it read the whole table,
  // and the list asks for them once it shows the first.
  std::vector<TLookupRow> Page(bool& more, bool keystroke = false) {
    std::vector<TLookupRow> rows;
    while (static_cast<int>(rows.size()) < kPage && phase < 2 && !(keystroke && phase == 1 && !rows.empty())) {
      const int want = kPage - static_cast<int>(rows.size());
      const std::optional<std::string> phrase = search && phase == 1 ? SearchPhrase(typed) : std::nullopt;
      TQuery& q = phase == 0 ? prefix : phrase ? searched : contains;
      q.Close();
      int p = 0;
      if (phrase) q.Params(p++).SetAsString(*phrase);
      if (phase == 1) q.Params(p++).SetAsString(LikePattern(typed, TLikeMatch::Contains));
      q.Params(p++).SetAsString(LikePattern(typed, TLikeMatch::Prefix));
      q.Params(p++).SetAsInteger(want + 1);
      q.Params(p).SetAsInteger(offset);
      q.Open();
      int got = 0;
      bool left = false;
      for (q.First(); !q.Eof(); q.Next()) {
        if (got == want) {
          left = true;
          break;
        }
        rows.push_back({q.Fields(0).AsString(), q.Fields(1).AsString()});
        ++got;
      }
      q.Close();
      offset += got;
      if (left) break;
      ++phase;
      offset = 0;
    }
    more = phase < 2;
    return rows;
  }

  void Search(const std::string& text) {
    typed = text;
    phase = 0;
    offset = 0;
    if (text.empty()) {
      box->SetSuggestions({}, false);
      return;
    }
    bool more = false;
    std::vector<TLookupRow> rows = Page(more, true);
    box->SetSuggestions(rows, more);
  }

  std::unique_ptr<TTableEditor> opened;  // the editor that F2 opened
  std::string ownTable;                  // the form's table, as stored

  // F2: the key's row, in an editor of its table.
  void OpenRow() {
    const std::string key = box->KeyBox()->Text();
    if (key.empty() || !NameOf(key)) return;
    const RecordEditor::KeptRow row{{box->LookupKey()}, {key}};
    if (!ownTable.empty() && CompareText(ownTable, box->LookupTable()) == 0) {
      form->KeptListRow = row;
      RecordEditor::ReopenList(*form);
      return;
    }
    TDatabase* db = TDatabase::Find(form->FillListBox->DatabaseName());
    const std::string resource = box->LookupTable() + " (" + form->DesignResource() + ", " + box->Name() + ")";
    const std::string text = GenerateEditorDesign(db->AliasName(), db->WriteIdentifier(box->LookupTable())).text;
    opened.reset();
    auto editor = std::make_unique<TTableEditor>(nullptr, resource);
    editor->InitializeFormFromText(text, resource);
    editor->KeptListRow = row;
    RecordEditor::ReopenList(*editor);
    editor->Show();
    opened = std::move(editor);
  }

  void More() {
    if (typed.empty() || phase >= 2) return;
    bool more = false;
    std::vector<TLookupRow> rows = Page(more);
    box->AddSuggestions(rows, more);
  }
};

// ---- the filter ----

struct RowFinders::Filter {
  TTableEditor* form = nullptr;
  TFilterBox* box = nullptr;
  TQuery* list = nullptr;
  std::string base;  // the list query as the design gives it
  TFilteredList texts;
  // With SQLite's full-text table of the listed column: the rows whose
  // rowids it finds, checked as `texts` checks them.
  std::optional<TFilteredList> searchTexts;
  TQuery counter{nullptr};
  long long all = -1;   // the rows of the unfiltered list, when known
  bool typing = false;  // the list is read for a change of the filter
  bool pending = false;

  std::string applied;  // the text that the list query filters by

  // The list query's text for the filter's text.
  void Apply() {
    // The line that said the filter waits says what it says otherwise.
    if (std::exchange(pending, false)) form->SetStatusText(list->WatchNote());
    const std::string text = box->Text();
    applied = text;
    list->SQL().Clear();
    if (text.empty()) {
      list->SQL().Add(base);
      return;
    }
    const std::optional<std::string> phrase = searchTexts ? SearchPhrase(text) : std::nullopt;
    list->SQL().Add(phrase ? searchTexts->filtered : texts.filtered);
    list->Prepare();
    if (phrase) list->Params(list->ParamCount() - 2).SetAsString(*phrase);
    list->Params(list->ParamCount() - 1).SetAsString(LikePattern(text, TLikeMatch::Contains));
  }

  void Changed() {
    if (form->InNewRowMode() || RecordEditor::HoldsTypedChange(*form)) {
      pending = true;
      form->SetStatusText(Tr("RowFinders", "The list will be filtered once the change is sent or cancelled."));
      return;
    }
    Apply();
    typing = true;
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{typing};
    RecordEditor::RefreshList(*form);
  }

  void Listed(int rows) {
    if (applied.empty()) {
      all = rows;
      box->SetCountText(GroupedNumber(rows));
      return;
    }
    // The count of all rows is read again when the list is read for
    // another reason than typing (the table has changed).
    if (all < 0 || !typing) {
      counter.Close();
      counter.Open();
      counter.First();
      all = counter.Eof() ? 0 : std::stoll(counter.Fields(0).AsString());
      counter.Close();
    }
    box->SetCountText(FilterCountText(rows, all));
  }
};

RowFinders::RowFinders() = default;

// The boxes outlive the finders (the form's components go after its
// members): their handlers go first.
RowFinders::~RowFinders() {
  for (const auto& l : lookups_) {
    l->box->OnSearch = nullptr;
    l->box->OnMore = nullptr;
    l->box->OnKeyChange = nullptr;
    l->box->OnOpenRow = nullptr;
  }
  if (filter_) filter_->box->OnChange = nullptr;
}

void RowFinders::Attach(TTableEditor& form, TQuery& list, const std::vector<std::pair<TControl*, std::string>>& columns,
                        const std::string& listedColumn) {
  lookups_.clear();
  filter_.reset();
  TDatabase* db = TDatabase::Find(list.DatabaseName());
  for (int i = 0; i < form.ComponentCount(); ++i) {
    TComponent* c = form.Components(i);
    if (auto* box = dynamic_cast<TLookupBox*>(c)) {
      const std::string at = box->Name() + ": ";
      if (!box->KeyBox()) throw EDesignError(at + "a lookup box needs a KeyBox, the edit box of its key");
      if (box->LookupTable().empty() || box->LookupKey().empty() || box->LookupDisplay().empty())
        throw EDesignError(at + "a lookup box needs LookupTable, LookupKey and LookupDisplay");
      if (!db) throw EDesignError(at + "the list query's database " + list.DatabaseName() + " is not in the form");
      const std::string table = db->WriteIdentifier(box->LookupTable());
      const TTableSchema schema = db->TableSchema(table);
      for (const std::string& column : {box->LookupKey(), box->LookupDisplay()})
        if (!schema.FindColumn(db->WriteIdentifier(column)))
          throw EDesignError(Joined({at, "the table ", box->LookupTable(), " has no column ", column}));
      auto lookup = std::make_unique<Lookup>();
      lookup->numberKey = IsNumberKind(schema.FindColumn(db->WriteIdentifier(box->LookupKey()))->Kind);
      lookup->form = &form;
      lookup->box = box;
      lookup->column = box->KeyBox()->Name();
      for (const auto& [control, name] : columns)
        if (control == box->KeyBox()) lookup->column = name;
      const std::string key = db->WriteIdentifier(box->LookupKey());
      const std::string display = db->WriteIdentifier(box->LookupDisplay());
      const std::string folded = FoldedText(*db, display);
      const std::string select = Joined({"select ", key, ", ", display, " from ", table, " where "});
      const std::string order = Joined({" order by ", folded, ", ", key, " limit :take offset :skip"});
      const std::string like = Joined({folded, " like ", FoldedPattern(*db, ":prefix"), " escape '\\'"});
      Lookup::SetUp(lookup->name, list.DatabaseName(),
                    Joined({"select ", display, " from ", table, " where ", key, " = :key"}));
      Lookup::SetUp(lookup->prefix, list.DatabaseName(), Joined({select, like, order}));
      Lookup::SetUp(lookup->contains, list.DatabaseName(),
                    Joined({select, folded, " like ", FoldedPattern(*db, ":contains"), " escape '\\' and not ", like,
                            order}));
      if (HasSearchIndex(*db, schema.Name, IdentifierText(display))) {
        // The real rows, read by the rowids that the full-text table finds.
        const std::string in = FoldedText(*db, "a." + display);
        const std::string inLike = Joined({in, " like ", FoldedPattern(*db, ":prefix"), " escape '\\'"});
        const std::string search = db->WriteIdentifier(SearchIndexName(schema.Name, IdentifierText(display)));
        Lookup::SetUp(lookup->searched, list.DatabaseName(),
                      Joined({"select a.", key, ", a.", display, " from ", search, " s cross join ", table,
                              " a on a.rowid = s.rowid where s.", search, " match :phrase and ", in, " like ",
                              FoldedPattern(*db, ":contains"), " escape '\\' and not ", inLike, " order by ", in,
                              ", a.", key, " limit :take offset :skip"}));
        lookup->search = true;
      }
      Lookup* l = lookup.get();
      box->OnSearch = [l](TLookupBox&, const std::string& text) { l->Search(text); };
      box->OnMore = [l](TLookupBox&) { l->More(); };
      box->OnKeyChange = [l](TObject*) { l->ShowName(); };
      box->OnOpenRow = [l](TObject*) { l->OpenRow(); };
      // A screen reader names it after its key's column, which no label
      // next to it names.
      if (box->AccessibleName().empty())
        box->SetAccessibleName(TrArgs(Tr("RowFinders", "%1, the row's name"), {lookup->column}));
      lookup->ownTable = OwnTable(form);
      lookups_.push_back(std::move(lookup));
    } else if (auto* filterBox = dynamic_cast<TFilterBox*>(c)) {
      const std::string at = filterBox->Name() + ": ";
      if (filter_) throw EDesignError(at + "a second filter box; the form has one list");
      if (filterBox->ListBox() && filterBox->ListBox() != form.ListBox1)
        throw EDesignError(at + "its ListBox is not the form's list");
      if (!db) throw EDesignError(at + "the list query's database " + list.DatabaseName() + " is not in the form");
      auto filter = std::make_unique<Filter>();
      filter->form = &form;
      filter->box = filterBox;
      filter->list = &list;
      filter->base = list.SQL().Text();
      const std::string listed = StoredListedColumn(*db, form, listedColumn);
      const std::string condition = Joined({FoldedText(*db, db->WriteIdentifier(listed)), " like ",
                                            FoldedPattern(*db, ":filter"), " escape '\\'"});
      const std::optional<TFilteredList> texts = FilteredListSql(filter->base, condition);
      if (!texts)
        throw EDesignError(at + "the list query " + list.Name() +
                           " cannot take a filter (it groups or combines its rows); take the filter box out");
      filter->texts = *texts;
      if (const std::string table = OwnTable(form); !table.empty() && HasSearchIndex(*db, table, listed)) {
        const std::string search = db->WriteIdentifier(SearchIndexName(table, listed));
        filter->searchTexts = FilteredListSql(
            filter->base, Joined({db->WriteIdentifier(table), ".rowid in (select rowid from ", search, " where ",
                                  search, " match :phrase) and ", condition}));
        // A list query that names its table otherwise (an alias, a join
        // of two tables with rowids) reads without it.
        try {
          TQuery probe(nullptr);
          probe.SetDatabaseName(list.DatabaseName());
          probe.SQL().Add(filter->searchTexts->filtered);
          probe.Prepare();
          probe.Params(probe.ParamCount() - 2).SetAsString("\"\x01\x01\x01\"");
          probe.Params(probe.ParamCount() - 1).SetAsString("\x01");
          probe.Open();
          probe.Close();
        } catch (const EDatabaseError&) {
          filter->searchTexts.reset();
        }
      }
      filter->counter.SetDatabaseName(list.DatabaseName());
      filter->counter.SQL().Add(texts->count);
      Filter* f = filter.get();
      filterBox->OnChange = [f](TObject*) { f->Changed(); };
      filter_ = std::move(filter);
    }
  }
}

TTableEditor* RowFinders::OpenedEditor() const {
  for (const auto& l : lookups_)
    if (l->opened) return l->opened.get();
  return nullptr;
}

void RowFinders::Listed(int rows) {
  if (filter_) filter_->Listed(rows);
}

bool RowFinders::KeysKnown() {
  for (const auto& l : lookups_) {
    const std::string key = l->box->KeyBox()->Text();
    // A key that is no number is the value checks' to refuse, as for any
    // number column.
    if (key.empty() || (l->numberKey && !LooksLikeNumber(key)) || l->NameOf(key)) continue;
    MessageDlg(TrArgs(Tr("RowFinders", "%1: the table %2 holds no row with the key %3, so the row was not stored."),
                      {l->column, l->box->LookupTable(), key}),
               mtError, {mbOK}, 0);
    l->box->KeyBox()->SetFocus();
    return false;
  }
  return true;
}

void RowFinders::ApplyPendingFilter() {
  if (filter_ && filter_->pending) filter_->Apply();
}

void RowFinders::EnableForMode(bool newRow) {
  if (filter_) filter_->box->SetEnabled(!newRow);
}
