#pragma once
// TForm: a window whose components come from a design, and window
// messages.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Control.h"
#include "Events.h"

// A window message: its number and two parameters.
struct TMessage {
  unsigned Msg = 0;
  std::uintptr_t WParam = 0;
  std::intptr_t LParam = 0;
  std::intptr_t Result = 0;
};
constexpr unsigned WM_USER = 0x0400;

// Keys that a form can take whatever control has the focus.
constexpr std::uint16_t VK_ESCAPE = 0x1B;

class TForm;
namespace platform_internal {
// Notes the line of the design at which a component's block starts.
void NoteDesignLine(TForm& form, const TComponent& component, int line);
// Runs a handler that the design named (at that line) for an event of
// sender: at once, or, while the form is loading, once it has loaded.
void RunDesignHandler(TForm& form, const TNotifyEvent& handler, TObject* sender, int line);
}  // namespace platform_internal

// What a form tells the object that owns the windows (the application
// object): that a form is gone, and that its user closed it. Forms know
// only this interface, so that the application may know forms and not the
// other way round.
class TFormHost {
 public:
  virtual ~TFormHost() = default;
  virtual void FormDestroyed(TForm* form) = 0;
  virtual void FormClosed(TForm* form) = 0;
};

// The host that every form tells; nullptr for none. The application object
// sets itself while it lives.
void SetFormHost(TFormHost* host);

// A window whose components come from a design resource.
//
// Creating a form takes two steps, because a base class's constructor
// cannot reach the derived class: construct the object (the derived
// constructor registers its handlers and component fields), then
// InitializeForm loads the design, runs the loaded step and then OnCreate.
// TApplication::CreateForm does both.
//
// A form's window cannot be made smaller than its design size, so that no
// control of the design is ever cut off. Made larger, its controls follow
// the window by their anchors (TAnchors); without anchors they keep their
// places. Width and Height stay the design size.
class TForm : public TControl {
 public:
  // designResource names the design that InitializeForm loads, for example
  // "Paramsql.form"; empty for a form without a design.
  explicit TForm(TComponent* owner, std::string designResource = "");
  ~TForm() override;
  std::string ClassName() const override { return "TForm"; }

  // The second step of creation: loads the design (components in design
  // order, their properties, handlers bound by name, component fields
  // bound), calls Loaded on every component in component order and then
  // on the form itself, then runs OnCreate. A handler that the design
  // names and that an event asks for before that (a query that the design
  // opens runs its AfterOpen) waits until the form's own Loaded has run,
  // and runs then, before OnCreate, in the order asked. Faults in the
  // design, in the loaded step or in those handlers raise; an exception
  // from OnCreate is shown by the application and the form still opens,
  // unless the form refuses such faults (RefuseCreateFaults).
  void InitializeForm();
  // The same from a design text in hand (tests); resourceName names it in
  // error messages.
  void InitializeFormFromText(const std::string& designText, const std::string& resourceName);

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  std::string FontName() const;
  int FontHeight() const;  // character height in design pixels
  void SetFont(const std::string& name, int height);

  // Makes the form visible and brings it to the front.
  void Show();
  void Hide();
  // What the user's close box does: the main form ends the application,
  // any other form is hidden.
  void Close();

  // A line of plain text along the bottom of the window, under the
  // design's controls (it is no component of the form); empty text hides
  // it. StatusText is the text while it is shown, else "". It takes the
  // bottom 6 pixels and a line of the form's font above them, 15 pixels
  // in from each side: a design leaves that room free of controls (a
  // control anchored to the bottom keeps its distance from it).
  void SetStatusText(const std::string& text);
  std::string StatusText() const;

  TNotifyEvent OnCreate;

  // Sends a window message to the form and returns when its handler has
  // run; a message without handler is ignored. Returns Message.Result.
  std::intptr_t Perform(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);

  // A handler registered under that name, or an empty function.
  TNotifyEvent FindHandler(const std::string& name) const;
  const std::string& DesignResource() const { return designResource_; }
  // The line of the design at which the component's block starts (the
  // form's own block for the form); 0 for one that the design did not make.
  int DesignLine(const TComponent& component) const;

  // Runs handler, with the form as Sender, when the key is pressed while
  // the form's window is active, whatever control has the focus; that
  // control does not see the key. Only VK_ESCAPE is known so far; another
  // key raises Exception. An empty handler removes the form's handler.
  void SetKeyHandler(std::uint16_t key, TNotifyEvent handler);

  // Called after the program (not the user's typing) has set the text of
  // an edit box or memo that the form owns (SetText, a design's text).
  virtual void TextSetByProgram(TControl& /*control*/) {}

 protected:
  // Registers an event handler that a design can name.
  void RegisterHandler(const std::string& name, TNotifyEvent handler);
  template <class F>
  void RegisterHandler(const std::string& name, void (F::*method)(TObject*)) {
    F* self = static_cast<F*>(this);
    RegisterHandler(name, [self, method](TObject* sender) { (self->*method)(sender); });
  }
  // After the design has loaded, field points at the component of that name;
  // a missing component or one of another class is a design fault.
  template <class T>
  void BindComponent(T*& field, const std::string& name) {
    field = nullptr;
    bindings_.push_back({name, [&field](TComponent* c) {
                           field = dynamic_cast<T*>(c);
                           return field != nullptr;
                         }});
  }
  // Registers the handler of a window message.
  void RegisterMessageHandler(unsigned msg, std::function<void(TMessage&)> handler);

  // An exception from OnCreate raises out of InitializeForm, as a fault of
  // the loaded step does, in place of being shown: the form is refused.
  void RefuseCreateFaults() { refuseCreateFaults_ = true; }
  // Told of a fault while the form loads, before it goes on: one of a
  // component's loaded step (at the line of the component's block) or of
  // a handler that waited for the form to load (at the line of the
  // property that names it; `at` is the component whose event it is). The
  // fault goes on as it is, unless this raises another in its place, as a
  // form does whose faults name the design line.
  virtual void LoadingFault(const TComponent& at, int line, const std::exception& fault);

 private:
  friend void platform_internal::NoteDesignLine(TForm&, const TComponent&, int);
  friend void platform_internal::RunDesignHandler(TForm&, const TNotifyEvent&, TObject*, int);
  struct DeferredHandler {
    TNotifyEvent handler;
    TObject* sender;
    int line;
  };
  struct Binding {
    std::string name;
    std::function<bool(TComponent*)> bind;
  };
  void FinishLoading(const std::string& resourceName);
  // Loads the design (load) and finishes, with the form loading meanwhile.
  void Initialize(const std::function<void()>& load, const std::string& resourceName);

  std::string designResource_;
  std::map<std::string, TNotifyEvent> handlers_;
  std::vector<Binding> bindings_;
  std::map<unsigned, std::function<void(TMessage&)>> messageHandlers_;
  std::map<const TComponent*, int> designLines_;
  bool loading_ = false;
  bool refuseCreateFaults_ = false;
  std::vector<DeferredHandler> deferred_;  // while loading_
};

// Registers the properties of a form's own block in a design.
void RegisterFormClass();
