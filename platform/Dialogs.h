#pragma once
// Message boxes, through a replaceable service so that tests record the
// boxes instead of waiting for a user.

#include <set>
#include <string>

struct TConflict;
enum class TConflictChoice;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbHelp };
using TMsgDlgButtons = std::set<TMsgDlgBtn>;

enum TModalResult : int {
  mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
  mrYes = 6, mrNo = 7, mrAll = 8
};

// Shows a modal box with the type's icon and caption ("Error", "Warning",
// "Information"), the text and the buttons; returns when the user has
// closed it, with the button pressed.
int MessageDlg(const std::string& text, TMsgDlgType type, const TMsgDlgButtons& buttons,
               long helpContext);

// The caption that a box of that type carries.
std::string DialogCaption(TMsgDlgType type);

class TDialogService {
 public:
  virtual ~TDialogService() = default;
  virtual int ShowMessageBox(const std::string& text, TMsgDlgType type,
                             const TMsgDlgButtons& buttons, long helpContext) = 0;
  // The box of a row that someone else changed (ConflictDialog.h); the
  // real box unless a service answers it.
  virtual TConflictChoice ShowConflict(const TConflict& conflict);
};

// Installs a service (not owned); nullptr restores the real boxes.
void SetDialogService(TDialogService* service);
// The installed service, or nullptr for the real boxes.
TDialogService* CurrentDialogService();
