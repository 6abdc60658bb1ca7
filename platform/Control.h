#pragma once
// TControl: a component with a window on the screen.
//
// Places are design pixels at 120 pixels per inch; the library scales them
// to the screen's resolution when it shows the control. Each control is
// backed by a real widget, and every property reads and writes that widget,
// so what the user typed is what the program reads.

#include <memory>
#include <string>

#include "Component.h"

namespace platform_internal {
struct ControlImpl;
}

// How a control follows its window when the window is made larger than
// its design size: the share, in percent (0 to 100), of the window's growth
// beyond that size by which each edge of the control moves. All zero (the
// default) keeps the control in its place; right 100 stretches it with the
// window's width; all 100 keeps it at the window's lower right corner.
struct TAnchors {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const TAnchors&) const = default;
};

class TControl : public TComponent {
 public:
  ~TControl() override;
  std::string ClassName() const override { return "TControl"; }

  // The control that contains this one (its form); nullptr for a form.
  TControl* Parent() const { return parent_; }
  void SetParent(TControl* parent);

  // Design pixels (120 per inch): the place where the control is now, which
  // follows its window's size by its anchors.
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  // The control's place for its window's size now; the anchors move it
  // from there as the window's size changes.
  void SetBounds(int left, int top, int width, int height);

  TAnchors Anchors() const;
  // Shares outside 0 to 100 are taken as the nearer end.
  void SetAnchors(const TAnchors& anchors);

  bool Enabled() const;
  void SetEnabled(bool enabled);
  bool Visible() const;
  void SetVisible(bool visible);

  // Tab key navigation: only tab stops take the focus by Tab, in TabOrder.
  bool TabStop() const;
  void SetTabStop(bool tabStop);
  int TabOrder() const;
  void SetTabOrder(int order);

  // Flat (not three-dimensional) drawing of edit and list boxes.
  bool Ctl3D() const;
  void SetCtl3D(bool ctl3D);

  void SetFocus();
  bool Focused() const;

  // The name that assistive technology (a screen reader) gives the
  // control: the one set here, else the caption of the label that names
  // it (TLabel::FocusControl), else a button's caption; "" when none.
  std::string AccessibleName() const;
  // Names the control for assistive technology; "" takes the name back,
  // so that the label or the caption names it again.
  void SetAccessibleName(const std::string& name);

  platform_internal::ControlImpl& Impl() const { return *impl_; }

 protected:
  TControl(TComponent* owner, std::unique_ptr<platform_internal::ControlImpl> impl);

 private:
  // Takes the place now as the one that the anchors move from.
  void Rebase();

  TControl* parent_ = nullptr;
  std::unique_ptr<platform_internal::ControlImpl> impl_;
};

// The control that has the keyboard focus, or nullptr.
TControl* FocusedControl();

// Registers for designs the properties that every control's class takes.
void RegisterControlClass();
