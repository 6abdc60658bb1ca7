#pragma once
// The widget behind a control. Only the library's own .cpp files include
// this header; the public headers never see Qt.

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <set>
#include <string>

#include "../Control.h"

namespace platform_internal {

// Screen pixels per design pixel: the screen's logical resolution over the
// 120 pixels per inch that designs are drawn at.
double DesignScale();
int ToScreen(int designPixels);

struct ControlImpl {
  explicit ControlImpl(QWidget* w) : widget(w) {}
  virtual ~ControlImpl();
  ControlImpl(const ControlImpl&) = delete;
  ControlImpl& operator=(const ControlImpl&) = delete;

  // Draws the control flat (false) or three-dimensional (true).
  virtual void ApplyCtl3D(bool on) { (void)on; }
  // Focus policy for a tab stop; a control that is no tab stop still takes
  // the focus by click.
  virtual Qt::FocusPolicy TabStopPolicy() const { return Qt::StrongFocus; }
  virtual Qt::FocusPolicy NonTabStopPolicy() const { return Qt::ClickFocus; }
  Qt::FocusPolicy FocusPolicy() const { return tabStop ? TabStopPolicy() : NonTabStopPolicy(); }
  // Places the widget at the design place, scaled.
  virtual void ApplyGeometry();

  QPointer<QWidget> widget;
  TControl* control = nullptr;
  // Design places (pixels at 120 per inch); the widget has them scaled.
  int left = 0, top = 0, width = 0, height = 0;
  // How the place follows the parent window's size (see TAnchors): the
  // place that was set, and the parent's growth beyond its design size
  // then, in design pixels.
  TAnchors anchors;
  int baseLeft = 0, baseTop = 0, baseWidth = 0, baseHeight = 0;
  int baseGrowthX = 0, baseGrowthY = 0;
  bool visible = true;
  bool tabStop = true;
  int tabOrder = -1;
  bool ctl3D = true;
  // A form's own window; any other control shows only inside a parent.
  bool topLevel = false;
  // The tab orders of the controls that this one owns and contains, so
  // that a new one finds the highest without a walk of its siblings.
  std::multiset<int> childTabOrders;
  // While a design loads, the tab order is chained once at the end, not
  // after every control (see ApplyTabOrder).
  bool tabOrderDeferred = false;
};

// How far the control's parent window is now beyond its design size, in
// design pixels (0, 0 without a parent window).
void ParentGrowth(const TControl& c, int& x, int& y);
// Moves the control to where its anchors take it for its parent window's
// size now.
void FollowParent(TControl& c);

// Marks w as the widget of control c.
void SetControlProperty(QWidget* w, TControl* c);
// The control whose widget is w or contains w, or nullptr.
TControl* ControlOf(QWidget* w);

// The control's widget as the class it was made with.
template <class W>
W* WidgetOf(const TControl& c) {
  return static_cast<W*>(c.Impl().widget.data());
}

// Text between the library (UTF-8) and Qt.
inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

// Flat controls get a plain one-pixel frame; three-dimensional ones keep
// the style's sunken panel.
void ApplyFrame(QFrame* frame, bool ctl3D);

// Chains the tab order of the controls whose parent is `container`:
// ascending TabOrder, component order among equals. Does nothing while
// the container's tab order is deferred.
void ApplyTabOrder(TControl& container);

// Defers the chaining of the container's tab order for its lifetime; the
// one who made it chains it once at the end (a form, after its design).
class DeferTabOrder {
 public:
  explicit DeferTabOrder(TControl& container) : impl_(container.Impl()), was_(impl_.tabOrderDeferred) {
    impl_.tabOrderDeferred = true;
  }
  ~DeferTabOrder() { impl_.tabOrderDeferred = was_; }
  DeferTabOrder(const DeferTabOrder&) = delete;
  DeferTabOrder& operator=(const DeferTabOrder&) = delete;

 private:
  ControlImpl& impl_;
  bool was_;
};

}  // namespace platform_internal
