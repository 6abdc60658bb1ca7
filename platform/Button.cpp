/*
 * Puts a Qt push button behind TButton and registers the class with its design properties. A mouse
 * click, the accelerator and Click() all end in Qt's clicked signal, which the constructor ties to
 * OnClick, so a handler is called the same way whichever one pressed the button.
 */
#include "Button.h"

#include <QEvent>
#include <QPushButton>

#include "DesignRegistry.h"
#include "internal/ControlImpl.h"
#include "internal/DesignSetters.h"

using platform_internal::Q;
using platform_internal::S;
using platform_internal::WidgetOf;

namespace {

// A push button whose accelerator (Alt with the "&" letter) presses it at
// once, as a click does, where Qt would animate the press first.
class PushButton : public QPushButton {
 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::Shortcut) {
      // The event counts as handled even when the button is disabled; passing it on would let Qt
      // run its own animated press.
      if (isEnabled()) click();
      return true;
    }
    return QPushButton::event(e);
  }
};

struct ButtonImpl : platform_internal::ControlImpl {
  ButtonImpl() : ControlImpl(new PushButton) {
    width = 94;
    height = 31;
    button()->setAutoDefault(false);
  }
  QPushButton* button() const { return static_cast<QPushButton*>(widget.data()); }
};

}  // namespace

TButton::TButton(TComponent* owner) : TControl(owner, std::make_unique<ButtonImpl>()) {
  // OnClick is read when the signal fires, so a handler assigned after construction is the one
  // that gets called.
  QObject::connect(WidgetOf<QPushButton>(*this), &QPushButton::clicked,
                   [this] { CallEventHandler(OnClick, this); });
}

std::string TButton::Caption() const { return S(WidgetOf<QPushButton>(*this)->text()); }

void TButton::SetCaption(const std::string& caption) {
  WidgetOf<QPushButton>(*this)->setText(Q(caption));
}

void TButton::Click() {
  QPushButton* b = WidgetOf<QPushButton>(*this);
  if (b->isEnabled()) b->click();
}

void RegisterButtonClass() {
  TDesignClass button;
  button.create = platform_internal::Factory<TButton>();
  button.properties["Caption"] = platform_internal::StringSetter(&TButton::SetCaption);
  button.properties["OnClick"] = platform_internal::HandlerSetter(&TButton::OnClick);
  RegisterDesignClass("TButton", button, "TControl");
}
