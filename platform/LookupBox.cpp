#include "LookupBox.h"

#include <QAbstractListModel>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTimer>

#include "DesignRegistry.h"
#include "Edit.h"
#include "Exceptions.h"
#include "Translate.h"
#include "internal/ControlImpl.h"
#include "internal/DesignSetters.h"

using platform_internal::Q;
using platform_internal::S;

namespace {

// How many suggestions the list shows without scrolling.
constexpr int kShownRows = 8;

// The suggestions; more rows are fetched as the view scrolls to its end.
class SuggestionModel : public QAbstractListModel {
 public:
  std::function<void()> wantMore;
  std::vector<TLookupRow> rows;
  bool more = false;

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount({})) return {};
    return Q(rows[static_cast<std::size_t>(index.row())].name);
  }
  // While the box fills and places its list, the view asks for nothing:
  // the rows after those shown are asked for on a later turn.
  bool quiet = false;
  bool canFetchMore(const QModelIndex& parent) const override { return !parent.isValid() && more && !quiet; }
  void fetchMore(const QModelIndex& parent) override {
    if (canFetchMore(parent) && wantMore) wantMore();
  }
  void Replace(const std::vector<TLookupRow>& r, bool m) {
    beginResetModel();
    rows = r;
    more = m;
    endResetModel();
  }
  void Append(const std::vector<TLookupRow>& r, bool m) {
    more = m;
    if (r.empty()) return;
    const int first = rowCount({});
    beginInsertRows({}, first, first + static_cast<int>(r.size()) - 1);
    rows.insert(rows.end(), r.begin(), r.end());
    endInsertRows();
  }
};

struct LookupImpl : platform_internal::ControlImpl {
  LookupImpl() : ControlImpl(new QLineEdit), edit(static_cast<QLineEdit*>(widget.data())) {
    width = 250;
    height = 26;
  }
  // The keys' filter goes first (the box's end takes its focus away,
  // which the filter would handle), and the list before the model that it
  // shows.
  ~LookupImpl() override {
    delete keys.data();
    delete list.data();
  }

  QLineEdit* edit;
  SuggestionModel model;
  QPointer<QListView> list;  // a child of the window, made when first shown
  QString shownName;         // the name that the program set
  QPointer<QObject> keys;    // the box's keys (LookupKeys)

  void ApplyCtl3D(bool on) override {
    edit->setStyleSheet(on ? QString() : QStringLiteral("QLineEdit { border: 1px solid palette(dark); }"));
  }

  QListView* List() {
    if (list) return list;
    list = new QListView(widget->window());
    list->setModel(&model);
    list->setUniformItemSizes(true);
    list->setFocusPolicy(Qt::NoFocus);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->hide();
    QObject::connect(list, &QListView::clicked, edit, [this](const QModelIndex& i) {
      if (i.isValid()) static_cast<TLookupBox*>(control)->Choose(i.row());
    });
    return list;
  }

  // Opens the list below the box (above it where the window has no room
  // below), as tall as its rows up to kShownRows.
  void ShowList() {
    QListView* l = List();
    if (model.rows.empty()) {
      l->hide();
      return;
    }
    QWidget* window = widget->window();
    const int hint = l->sizeHintForRow(0);
    const int rowHeight = hint > 0 ? hint : edit->fontMetrics().height() + 4;
    const int rows = std::min(kShownRows, static_cast<int>(model.rows.size()));
    const int h = rows * rowHeight + 2 * l->frameWidth();
    QPoint at = edit->mapTo(window, QPoint(0, edit->height()));
    if (at.y() + h > window->height() && at.y() - edit->height() - h >= 0) at.setY(at.y() - edit->height() - h);
    l->setGeometry(at.x(), at.y(), std::max(edit->width(), 200), h);
    l->show();
    l->raise();
  }
  void HideList() {
    if (list) list->hide();
  }
  bool Shown() const { return list && list->isVisible(); }
  int Current() const {
    if (!Shown()) return -1;
    const QModelIndex i = list->currentIndex();
    return i.isValid() ? i.row() : -1;
  }
  void SetCurrent(int row) {
    const QModelIndex i = model.index(row);
    list->setCurrentIndex(i);
    list->scrollTo(i);
  }
};

LookupImpl& ImplOf(const TLookupBox& box) { return static_cast<LookupImpl&>(box.Impl()); }

// The box's keys: the list's moves, Enter, Escape. Escape and Enter are
// the box's own while its list is open (the window's Escape, Cancel in
// new-row mode, waits for a second press).
class LookupKeys : public QObject {
 public:
  explicit LookupKeys(TLookupBox& box) : QObject(ImplOf(box).edit), box_(box) {}
  bool eventFilter(QObject*, QEvent* e) override {
    LookupImpl& impl = ImplOf(box_);
    if (e->type() == QEvent::ShortcutOverride) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (impl.Shown() && (k->key() == Qt::Key_Escape || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
        e->accept();
        return true;
      }
      return false;
    }
    if (e->type() == QEvent::FocusOut) {
      impl.HideList();
      // What was typed and not taken is no name: the row's name comes back.
      if (impl.edit->text() != impl.shownName) impl.edit->setText(impl.shownName);
      return false;
    }
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    const int rows = static_cast<int>(impl.model.rows.size());
    switch (k->key()) {
      case Qt::Key_Down:
      case Qt::Key_Up: {
        if (!impl.Shown()) {
          if (rows == 0) return false;
          impl.ShowList();
        }
        int row = impl.Current() + (k->key() == Qt::Key_Down ? 1 : -1);
        if (row >= rows && impl.model.more) {
          impl.model.fetchMore({});
          row = std::min(row, static_cast<int>(impl.model.rows.size()) - 1);
        }
        impl.SetCurrent(std::clamp(row, 0, std::max(0, static_cast<int>(impl.model.rows.size()) - 1)));
        return true;
      }
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (impl.Current() < 0) return false;
        box_.Choose(impl.Current());
        return true;
      case Qt::Key_F2:
        impl.HideList();
        CallEventHandler(box_.OnOpenRow, &box_);
        return true;
      case Qt::Key_Escape:
        if (!impl.Shown()) return false;
        impl.HideList();
        impl.edit->setText(impl.shownName);
        return true;
      default:
        return false;
    }
  }

 private:
  TLookupBox& box_;
};

}  // namespace

TLookupBox::TLookupBox(TComponent* owner) : TControl(owner, std::make_unique<LookupImpl>()) {
  LookupImpl& impl = ImplOf(*this);
  impl.edit->setToolTip(Q(Tr("LookupBox", "Type to find a row by its name; F2 opens the row.")));
  impl.keys = new LookupKeys(*this);
  impl.edit->installEventFilter(impl.keys);
  impl.model.wantMore = [this] {
    if (OnMore) OnMore(*this);
  };
  QObject::connect(impl.edit, &QLineEdit::textEdited, impl.edit, [this](const QString& text) {
    LookupImpl& i = ImplOf(*this);
    if (text.isEmpty()) {
      i.model.Replace({}, false);
      i.HideList();
    }
    if (OnSearch) RunReportingExceptions([&] { OnSearch(*this, S(text)); });
  });
}

TLookupBox::~TLookupBox() = default;

void TLookupBox::SetKeyBox(TEdit* box) {
  keyBox_ = box;
  if (!box) return;
  auto* edit = platform_internal::WidgetOf<QLineEdit>(*box);
  QObject::connect(edit, &QLineEdit::textChanged, ImplOf(*this).edit, [this] { CallEventHandler(OnKeyChange, this); });
}

std::string TLookupBox::Text() const { return S(ImplOf(*this).edit->text()); }

void TLookupBox::SetText(const std::string& text) {
  LookupImpl& impl = ImplOf(*this);
  impl.shownName = Q(text);
  impl.edit->setText(impl.shownName);
  impl.edit->setCursorPosition(0);
  impl.HideList();
}

void TLookupBox::SetSuggestions(const std::vector<TLookupRow>& rows, bool more) {
  LookupImpl& impl = ImplOf(*this);
  impl.model.quiet = true;
  impl.model.Replace(rows, more);
  if (rows.empty()) {
    impl.model.quiet = false;
    impl.HideList();
    return;
  }
  impl.ShowList();
  impl.SetCurrent(0);
  impl.model.quiet = false;
  // A list that shows all its rows asks for the next ones once it has been
  // drawn, unless the text has changed by then.
  if (more && static_cast<int>(rows.size()) <= kShownRows)
    QTimer::singleShot(0, impl.edit, [this, text = impl.edit->text()] {
      LookupImpl& i = ImplOf(*this);
      if (i.model.more && i.Shown() && i.edit->text() == text) i.model.fetchMore({});
    });
}

void TLookupBox::AddSuggestions(const std::vector<TLookupRow>& rows, bool more) {
  LookupImpl& impl = ImplOf(*this);
  impl.model.quiet = true;
  impl.model.Append(rows, more);
  if (impl.Shown()) impl.ShowList();
  impl.model.quiet = false;
}

int TLookupBox::SuggestionCount() const { return static_cast<int>(ImplOf(*this).model.rows.size()); }

const TLookupRow& TLookupBox::Suggestion(int index) const {
  const auto& rows = ImplOf(*this).model.rows;
  if (index < 0 || index >= static_cast<int>(rows.size())) throw EListError();
  return rows[static_cast<std::size_t>(index)];
}

bool TLookupBox::SuggestionsShown() const { return ImplOf(*this).Shown(); }
bool TLookupBox::MoreSuggestions() const { return ImplOf(*this).model.more; }
int TLookupBox::CurrentSuggestion() const { return ImplOf(*this).Current(); }

void TLookupBox::Choose(int index) {
  const TLookupRow row = Suggestion(index);
  LookupImpl& impl = ImplOf(*this);
  impl.HideList();
  // A key box that takes no typing takes no key chosen here either.
  if (!keyBox_ || keyBox_->ReadOnly() || !keyBox_->Enabled()) {
    impl.edit->setText(impl.shownName);
    return;
  }
  // Set as typed: the box then holds a change that the user made.
  platform_internal::WidgetOf<QLineEdit>(*keyBox_)->setText(Q(row.key));
  SetText(row.name);
}

void RegisterLookupBoxClass() {
  using platform_internal::As;
  TDesignClass c;
  c.create = platform_internal::Factory<TLookupBox>();
  c.properties["KeyBox"] = platform_internal::ReferenceSetter(&TLookupBox::SetKeyBox, "an edit box");
  c.properties["LookupTable"] = platform_internal::StringSetter(&TLookupBox::SetLookupTable);
  c.properties["LookupKey"] = platform_internal::StringSetter(&TLookupBox::SetLookupKey);
  c.properties["LookupDisplay"] = platform_internal::StringSetter(&TLookupBox::SetLookupDisplay);
  RegisterDesignClass("TLookupBox", c, "TControl");
}
