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

class TControl : public TComponent {
 public:
  ~TControl() override;
  std::string ClassName() const override { return "TControl"; }

  // The control that contains this one (its form); nullptr for a form.
  TControl* Parent() const { return parent_; }
  void SetParent(TControl* parent);

  // Design pixels (120 per inch).
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetBounds(int left, int top, int width, int height);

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
  TControl* parent_ = nullptr;
  std::unique_ptr<platform_internal::ControlImpl> impl_;
};

// The control that has the keyboard focus, or nullptr.
TControl* FocusedControl();

// Registers for designs the properties that every control's class takes.
void RegisterControlClass();
