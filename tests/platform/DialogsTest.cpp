// Message boxes shown for real: the captions of the box types, and the
// icon, caption and buttons of each.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Testing.h"
#include "platform/Platform.h"

namespace {

TEST(Dialogs, CaptionsOfTheBoxTypes) {
  EXPECT_EQ(DialogCaption(mtError), "Error");
  EXPECT_EQ(DialogCaption(mtWarning), "Warning");
  EXPECT_EQ(DialogCaption(mtInformation), "Information");
  EXPECT_EQ(DialogCaption(mtConfirmation), "Confirmation");
}

TEST(Dialogs, RealBoxHasTheIconCaptionAndButtons) {
  struct Case {
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    const char* press;
    int result;
    const char* caption;
    const char* icon;
    std::vector<std::string> texts;
  };
  // The confirmation presses No, so its result must come from the chosen button among two. The
  // texts are listed in sorted order to match the sort below.
  const Case cases[] = {
      {mtError, {mbOK}, "OK", mrOk, "Error", "error", {"OK"}},
      {mtWarning, {mbOK}, "OK", mrOk, "Warning", "warning", {"OK"}},
      {mtInformation, {mbOK}, "OK", mrOk, "Information", "information", {"OK"}},
      {mtConfirmation, {mbYes, mbNo}, "No", mrNo, "Confirmation", "question", {"No", "Yes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    Testing::RealBox seen;
    // This must be set before MessageDlg, which returns only once the box is answered. The
    // callback copies what the box shows into seen, and the named button is then pressed to give
    // the expected result.
    Testing::OnNextRealBox([&](const Testing::RealBox& box) { seen = box; }, c.press);
    EXPECT_EQ(MessageDlg("Not enough memory", c.type, c.buttons, 0), c.result);
    EXPECT_EQ(seen.caption, c.caption);
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_EQ(seen.text, "Not enough memory");
    // Sorting leaves the order of the buttons in the box out of the check; only their texts and
    // number count.
    std::sort(seen.buttons.begin(), seen.buttons.end());
    EXPECT_EQ(seen.buttons, c.texts);
  }
}

}  // namespace
