#pragma once
// TApplication: the one application object. It starts the widget toolkit,
// creates the forms, runs the message loop and shows the exceptions that
// escape event handlers.

#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "Component.h"
#include "Form.h"

class TApplication : public TComponent, private TFormHost {
 public:
  // Starts the platform: the widget toolkit, and the design registry with
  // the library's classes (RegisterPlatformClasses). One per process.
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  void Initialize() {}

  // Creates a form: constructs it (with the application as owner and the
  // further arguments given), stores it in ref, makes the first form
  // created the main form, then runs the form's second step of creation.
  // A fault while the form loads raises out of CreateForm.
  template <class T, class... Args>
  void CreateForm(T*& ref, Args&&... args) {
    T* form = new T(this, std::forward<Args>(args)...);
    ref = form;
    Adopt(form);
    form->InitializeForm();
  }

  TForm* MainForm() const { return mainForm_; }
  // Shows the main form and runs the message loop until it is closed.
  // Returns the exit code.
  int Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  void ProcessMessages();
  int ExitCode() const { return exitCode_; }
  void SetExitCode(int code) { exitCode_ = code; }

  // Shows the message of an exception in an error box.
  void ShowException(const std::exception& e);

 private:
  void Adopt(TForm* form);
  // A destroyed form is no main form any more.
  void FormDestroyed(TForm* form) override;
  // Closing the main form ends the application.
  void FormClosed(TForm* form) override;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  int exitCode_ = 0;
};

extern TApplication* Application;

// The text that an exception shows: its message ("Out of memory" for an
// allocation failure).
std::string ExceptionText(const std::exception& e);

// Runs a program's main block: an exception that escapes it is reported in
// an error box and, with the same text, on standard error, and gives exit
// code 1; otherwise the application's exit code.
int RunMainBlock(const std::function<void()>& block);

// Runs the main block of a command that needs the database components but
// no display and no application object: an exception that escapes it is
// reported on standard error alone and gives exit code 1; otherwise 0.
int RunConsoleBlock(int& argc, char** argv, const std::function<void()>& block);
