/*
 * Loads a small form from a design text held in memory and drives it with simulated clicks, keys
 * and typing. The text must be registered under the name the form's constructor passes on before
 * InitializeForm looks it up. That call creates the components, connects handler names to methods
 * and fills the component pointers, which are null until then. Counters and a flag on the form
 * record what the handlers did.
 */
#include <gtest/gtest.h>

#include "platform/Vcl.h"
#include "platform/Testing.h"

namespace {

const char* kDesign = R"(# a small form
Form9: TForm9
  Caption = "Nine"
  Bounds = 10, 20, 400, 300
  OnCreate = FormCreate
Edit1: TEdit
  Bounds = 8, 8, 120, 24
  Text = "hello"
  Ctl3D = false
ListBox1: TListBox
  Bounds = 8, 40, 120, 200
  Items = "one", "two",
          "three"
  OnClick = ListBox1Click
Save: TButton
  Caption = "&Save"
  OnClick = SaveClick
)";

class TForm9 : public TForm {
 public:
  explicit TForm9(TComponent* owner) : TForm(owner, "Form9.form") {
    RegisterHandler("FormCreate", &TForm9::FormCreate);
    RegisterHandler("ListBox1Click", &TForm9::ListBox1Click);
    RegisterHandler("SaveClick", &TForm9::SaveClick);
    BindComponent(Edit1, "Edit1");
    BindComponent(ListBox1, "ListBox1");
    BindComponent(Save, "Save");
  }
  std::string ClassName() const override { return "TForm9"; }
  // Shows that the pointers are filled before OnCreate runs.
  void FormCreate(TObject*) { created = Edit1 != nullptr; }
  void ListBox1Click(TObject*) { ++listClicks; }
  void SaveClick(TObject*) { ++saves; }

  TEdit* Edit1 = nullptr;
  TListBox* ListBox1 = nullptr;
  TButton* Save = nullptr;
  bool created = false;
  int listClicks = 0;
  int saves = 0;
};

TEST(FormSmoke, LoadsAndClicks) {
  RegisterDesignResource("Form9.form", kDesign);
  TForm9 form(nullptr);
  form.InitializeForm();
  EXPECT_TRUE(form.created);
  ASSERT_EQ(form.ComponentCount(), 3);
  EXPECT_EQ(form.Edit1->Text(), "hello");
  EXPECT_EQ(form.ListBox1->Items().Count(), 3);
  form.Show();
  Testing::ProcessEvents();
  EXPECT_TRUE(Testing::IsShownWithCaption(form, "Nine"));
  Testing::ClickItem(*form.ListBox1, 1);
  EXPECT_EQ(form.ListBox1->ItemIndex(), 1);
  EXPECT_EQ(form.listClicks, 1);
  // Down moves from row 1 to row 2, the last of three, and raises OnClick as a mouse click does.
  Testing::PressKey(form, "Down");
  EXPECT_EQ(form.ListBox1->ItemIndex(), 2);
  EXPECT_EQ(form.listClicks, 2);
  // The ampersand in "&Save" makes s the button's shortcut.
  Testing::PressKey(form, "s", true);
  EXPECT_EQ(form.saves, 1);
  Testing::TypeText(*form.Edit1, " world");
  EXPECT_EQ(form.Edit1->Text(), "hello world");
  EXPECT_TRUE(form.Edit1->Focused());
}

}  // namespace
