#include "Control.h"

#include <QAccessible>
#include <QApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "DesignRegistry.h"
#include "internal/ControlImpl.h"
#include "internal/DesignSetters.h"

namespace platform_internal {

namespace {
constexpr const char* kControlProperty = "platform_control";
}

double DesignScale() {
  QScreen* screen = QGuiApplication::primaryScreen();
  double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
  if (dpi <= 0) dpi = 96.0;
  return dpi / 120.0;
}

int ToScreen(int designPixels) {
  // Designs keep to a screen's range; what code asks beyond an int's range
  // stops at its ends.
  const double screen = std::round(designPixels * DesignScale());
  if (screen >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (screen <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(screen);
}

ControlImpl::~ControlImpl() {
  if (widget) {
    // The widget may hold queued work (a list's pending rows) that must not
    // reach a control being destroyed.
    widget->setProperty(kControlProperty, QVariant());
    delete widget.data();
  }
}

void ControlImpl::ApplyGeometry() {
  if (!widget) return;
  if (widget->isWindow()) {
    widget->move(ToScreen(left), ToScreen(top));
    widget->resize(ToScreen(width), ToScreen(height));
  } else {
    widget->setGeometry(ToScreen(left), ToScreen(top), ToScreen(width), ToScreen(height));
  }
}

void ParentGrowth(const TControl& c, int& x, int& y) {
  x = 0;
  y = 0;
  const TControl* parent = c.Parent();
  if (!parent) return;
  const ControlImpl& p = parent->Impl();
  if (!p.widget || !p.topLevel) return;
  // Measured in screen pixels, so that a window at its design size has
  // grown by nothing whatever the scale's rounding.
  const double scale = DesignScale();
  x = static_cast<int>(std::lround((p.widget->width() - ToScreen(p.width)) / scale));
  y = static_cast<int>(std::lround((p.widget->height() - ToScreen(p.height)) / scale));
}

namespace {

// share percent of d, rounded half away from zero.
int Share(int share, int d) {
  const long long n = static_cast<long long>(share) * d;
  return static_cast<int>((n + (n >= 0 ? 50 : -50)) / 100);
}

}  // namespace

void FollowParent(TControl& c) {
  ControlImpl& impl = c.Impl();
  int gx = 0;
  int gy = 0;
  ParentGrowth(c, gx, gy);
  const int dx = gx - impl.baseGrowthX;
  const int dy = gy - impl.baseGrowthY;
  const TAnchors& a = impl.anchors;
  const int left = impl.baseLeft + Share(a.left, dx);
  const int top = impl.baseTop + Share(a.top, dy);
  const int right = impl.baseLeft + impl.baseWidth + Share(a.right, dx);
  const int bottom = impl.baseTop + impl.baseHeight + Share(a.bottom, dy);
  if (left == impl.left && top == impl.top && right - left == impl.width && bottom - top == impl.height) return;
  impl.left = left;
  impl.top = top;
  impl.width = std::max(0, right - left);
  impl.height = std::max(0, bottom - top);
  impl.ApplyGeometry();
}

TControl* ControlOf(QWidget* w) {
  for (; w; w = w->parentWidget()) {
    QVariant v = w->property(kControlProperty);
    if (v.isValid()) return static_cast<TControl*>(v.value<void*>());
  }
  return nullptr;
}

void ApplyTabOrder(TControl& container) {
  if (container.Impl().tabOrderDeferred) return;
  std::vector<TControl*> stops;
  for (int i = 0; i < container.ComponentCount(); ++i) {
    auto* c = dynamic_cast<TControl*>(container.Components(i));
    if (c && c->Parent() == &container && c->TabStop()) stops.push_back(c);
  }
  std::stable_sort(stops.begin(), stops.end(),
                   [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
  for (std::size_t i = 1; i < stops.size(); ++i) {
    QWidget* a = stops[i - 1]->Impl().widget;
    QWidget* b = stops[i]->Impl().widget;
    if (a && b) QWidget::setTabOrder(a, b);
  }
}

void ApplyFrame(QFrame* frame, bool ctl3D) {
  if (ctl3D) {
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
  } else {
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Plain);
    frame->setLineWidth(1);
  }
}

void SetControlProperty(QWidget* w, TControl* c) {
  w->setProperty(kControlProperty, QVariant::fromValue<void*>(c));
}

}  // namespace platform_internal

using platform_internal::ControlImpl;

TControl::TControl(TComponent* owner, std::unique_ptr<ControlImpl> impl)
    : TComponent(owner), impl_(std::move(impl)) {
  impl_->control = this;
  platform_internal::SetControlProperty(impl_->widget, this);
  impl_->widget->setFocusPolicy(impl_->FocusPolicy());
  impl_->ApplyCtl3D(impl_->ctl3D);
}

TControl::~TControl() {
  // The components go first: a form's controls live inside its window.
  DestroyComponents();
  // An owner outlives what it owns, so its list is still there.
  if (parent_ && Owner() == parent_) {
    auto& orders = parent_->impl_->childTabOrders;
    auto it = orders.find(impl_->tabOrder);
    if (it != orders.end()) orders.erase(it);
  }
}

void TControl::SetParent(TControl* parent) {
  if (parent == parent_) return;
  // The siblings whose tab orders count are the controls that the parent
  // owns and contains.
  if (parent_ && Owner() == parent_) {
    auto& orders = parent_->impl_->childTabOrders;
    auto it = orders.find(impl_->tabOrder);
    if (it != orders.end()) orders.erase(it);
  }
  parent_ = parent;
  Rebase();
  QWidget* w = impl_->widget;
  if (w) {
    w->setParent(parent && parent->impl_->widget ? parent->impl_->widget.data() : nullptr);
    if (parent && impl_->tabOrder < 0) {
      // A new control goes to the end of its parent's tab order, after
      // the highest order of its siblings (the highest int stays itself).
      const auto& orders = parent->impl_->childTabOrders;
      const int highest = orders.empty() ? -1 : *orders.rbegin();
      impl_->tabOrder = highest == std::numeric_limits<int>::max() ? highest : std::max(0, highest + 1);
    }
  }
  if (parent && Owner() == parent) parent->impl_->childTabOrders.insert(impl_->tabOrder);
  if (!w) return;
  impl_->ApplyGeometry();
  // Without a parent the widget would be a window of its own: keep it hidden.
  w->setVisible(parent && impl_->visible);
  if (parent) platform_internal::ApplyTabOrder(*parent);
}

int TControl::Left() const { return impl_->left; }
int TControl::Top() const { return impl_->top; }
int TControl::Width() const { return impl_->width; }
int TControl::Height() const { return impl_->height; }

void TControl::SetBounds(int left, int top, int width, int height) {
  impl_->left = left;
  impl_->top = top;
  impl_->width = std::max(0, width);
  impl_->height = std::max(0, height);
  Rebase();
  impl_->ApplyGeometry();
}

void TControl::Rebase() {
  impl_->baseLeft = impl_->left;
  impl_->baseTop = impl_->top;
  impl_->baseWidth = impl_->width;
  impl_->baseHeight = impl_->height;
  platform_internal::ParentGrowth(*this, impl_->baseGrowthX, impl_->baseGrowthY);
}

TAnchors TControl::Anchors() const { return impl_->anchors; }

void TControl::SetAnchors(const TAnchors& anchors) {
  auto share = [](int n) { return std::clamp(n, 0, 100); };
  impl_->anchors = {share(anchors.left), share(anchors.top), share(anchors.right), share(anchors.bottom)};
  // The control stays where it is: the anchors move it from here.
  Rebase();
}

bool TControl::Enabled() const {
  return impl_->widget && !impl_->widget->testAttribute(Qt::WA_ForceDisabled);
}

void TControl::SetEnabled(bool enabled) {
  if (impl_->widget) impl_->widget->setEnabled(enabled);
}

bool TControl::Visible() const {
  if (!impl_->widget) return false;
  if (impl_->topLevel) return impl_->widget->isVisible();
  return impl_->visible;
}

void TControl::SetVisible(bool visible) {
  impl_->visible = visible;
  if (impl_->widget && (parent_ || impl_->topLevel)) impl_->widget->setVisible(visible);
}

bool TControl::TabStop() const { return impl_->tabStop; }

void TControl::SetTabStop(bool tabStop) {
  impl_->tabStop = tabStop;
  if (impl_->widget) impl_->widget->setFocusPolicy(impl_->FocusPolicy());
  if (parent_) platform_internal::ApplyTabOrder(*parent_);
}

int TControl::TabOrder() const { return impl_->tabOrder; }

void TControl::SetTabOrder(int order) {
  if (parent_ && Owner() == parent_) {
    auto& orders = parent_->impl_->childTabOrders;
    auto it = orders.find(impl_->tabOrder);
    if (it != orders.end()) orders.erase(it);
    orders.insert(order);
  }
  impl_->tabOrder = order;
  if (parent_) platform_internal::ApplyTabOrder(*parent_);
}

bool TControl::Ctl3D() const { return impl_->ctl3D; }

void TControl::SetCtl3D(bool ctl3D) {
  impl_->ctl3D = ctl3D;
  impl_->ApplyCtl3D(ctl3D);
}

void TControl::SetFocus() {
  if (impl_->widget) impl_->widget->setFocus(Qt::OtherFocusReason);
}

bool TControl::Focused() const {
  QWidget* w = impl_->widget;
  if (!w) return false;
  // Under the offscreen platform a window need not become active; the
  // window's own focus widget records where the focus is (or goes when the
  // window is activated). Another active window has the focus, though.
  QWidget* active = QApplication::activeWindow();
  if (active && active != w->window()) return false;
  return w->window()->focusWidget() == w;
}

std::string TControl::AccessibleName() const {
  QWidget* w = impl_->widget;
  if (!w) return "";
  // What the toolkit hands to assistive technology, label and caption
  // included.
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return a ? a->text(QAccessible::Name).toStdString() : w->accessibleName().toStdString();
}

void TControl::SetAccessibleName(const std::string& name) {
  if (impl_->widget) impl_->widget->setAccessibleName(QString::fromStdString(name));
}

TControl* FocusedControl() {
  QWidget* w = QApplication::focusWidget();
  if (!w) {
    QWidget* active = QApplication::activeWindow();
    if (active) w = active->focusWidget();
  }
  return platform_internal::ControlOf(w);
}

namespace {

using platform_internal::DesignRange;

// The ranges of left, top, width and height.
constexpr DesignRange kBoundRanges[4] = {platform_internal::kDesignPosition, platform_internal::kDesignPosition,
                                         platform_internal::kDesignSize, platform_internal::kDesignSize};

// Sets one of the four bounds (left, top, width, height) and keeps the
// others.
TPropertySetter BoundSetter(int which) {
  return [which](TComponent& c, const TDesignValue& v, TDesignContext&) {
    TControl& t = platform_internal::As<TControl>(c);
    int bounds[4] = {t.Left(), t.Top(), t.Width(), t.Height()};
    bounds[which] = platform_internal::DesignInteger(v, kBoundRanges[which]);
    t.SetBounds(bounds[0], bounds[1], bounds[2], bounds[3]);
  };
}

}  // namespace

void RegisterControlClass() {
  using platform_internal::As;
  using platform_internal::BooleanSetter;
  using platform_internal::BoundedIntegerSetter;
  TDesignClass control;
  control.properties["Bounds"] = [](TComponent& c, const TDesignValue& v, TDesignContext&) {
    if (v.kind != TDesignValue::List || v.items.size() != 4) RaiseDesignKindError("left, top, width, height", v);
    int bounds[4];
    for (int i = 0; i < 4; ++i) bounds[i] = platform_internal::DesignInteger(v.items[i], kBoundRanges[i]);
    As<TControl>(c).SetBounds(bounds[0], bounds[1], bounds[2], bounds[3]);
  };
  control.properties["Left"] = BoundSetter(0);
  control.properties["Top"] = BoundSetter(1);
  control.properties["Width"] = BoundSetter(2);
  control.properties["Height"] = BoundSetter(3);
  control.properties["Anchors"] = [](TComponent& c, const TDesignValue& v, TDesignContext&) {
    if (v.kind != TDesignValue::List || v.items.size() != 4) RaiseDesignKindError("left, top, right, bottom", v);
    int shares[4];
    for (int i = 0; i < 4; ++i) shares[i] = platform_internal::DesignInteger(v.items[i], platform_internal::kDesignShare);
    As<TControl>(c).SetAnchors({shares[0], shares[1], shares[2], shares[3]});
  };
  control.properties["Enabled"] = BooleanSetter(&TControl::SetEnabled);
  control.properties["Visible"] = BooleanSetter(&TControl::SetVisible);
  control.properties["TabStop"] = BooleanSetter(&TControl::SetTabStop);
  control.properties["TabOrder"] = BoundedIntegerSetter(&TControl::SetTabOrder, platform_internal::kDesignTabOrder);
  control.properties["Ctl3D"] = BooleanSetter(&TControl::SetCtl3D);
  control.properties["AccessibleName"] = platform_internal::StringSetter(&TControl::SetAccessibleName);
  RegisterDesignClass("TControl", control);
}
