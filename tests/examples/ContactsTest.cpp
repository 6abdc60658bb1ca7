// End to end: the example editor (examples/contacts) driven by clicks,
// typing and accelerators on a fresh SQLite database made from its own
// script, checking the rows stored and the boxes shown.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Contacts.h"
#include "platform/Testing.h"
#include "tests/db/TestDatabases.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;
using Texts = std::vector<std::string>;

class ContactsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = vornik_test::TestDatabase::Create(vornik_test::Engine::SQLite, "CONTACTS_DB",
                                           /*withSampleSchema=*/false);
    db->RunScript(kContactsScript);
    Application->CreateForm(form);
    form->Show();
    ASSERT_TRUE(Testing::Activate(*form));
  }
  void TearDown() override {
    delete form;
    db.reset();
  }

  Rows Table() const {
    return db->Rows("select EMAIL, NAME, BORN, BALANCE, NOTES from Contacts order by EMAIL");
  }
  Texts Shown() const {
    return {form->EditEmail->Text(), form->EditName->Text(), form->EditBorn->Text(),
            form->EditBalance->Text(), form->MemoNotes->Text()};
  }
  Texts Listed() const {
    Texts out;
    for (int i = 0; i < form->NameList->Items().Count(); ++i)
      out.push_back(form->NameList->Items().Strings(i));
    return out;
  }
  // Types a row into the empty boxes, one box after the other.
  void TypeRow(const Texts& row) {
    Testing::TypeText(*form->EditEmail, row[0]);
    Testing::TypeText(*form->EditName, row[1]);
    Testing::TypeText(*form->EditBorn, row[2]);
    Testing::TypeText(*form->EditBalance, row[3]);
    Testing::TypeText(*form->MemoNotes, row[4]);
  }
  // Replaces a box's text as a user would: click into it, delete what is
  // there, type the new text.
  void Retype(TEdit& edit, const std::string& text) {
    Testing::TypeText(edit, "");
    for (std::size_t n = CharCount(edit.Text()); n > 0; --n) Testing::PressKey(*form, "Backspace");
    Testing::TypeText(edit, text);
  }
  void ExpectMode(bool newRow) const {
    EXPECT_EQ(form->NewCancel->Caption(), newRow ? "Canc&el" : "&New");
    EXPECT_EQ(form->AddUpdate->Caption(), newRow ? "&Add" : "&Update");
    EXPECT_EQ(form->Delete->Enabled(), !newRow);
    EXPECT_EQ(form->NameList->Enabled(), !newRow);
  }

  std::unique_ptr<vornik_test::TestDatabase> db;
  Testing::DialogRecorder boxes;
  TContactsForm* form = nullptr;
};

const Texts kEmpty = {"", "", "", "", ""};
const Rows kSeed = {{"ines@example.org", "Ines Moreau", "1984", "12.5", "Prefers e-mail"},
                    {"tom@example.org", "Tom Okafor", "1979", "", ""}};

TEST_F(ContactsTest, AddUpdateDeleteAndRefusedRows) {
  // At start: the names in order, the first row shown, no descriptor left.
  EXPECT_EQ(Listed(), (Texts{"Ines Moreau", "Tom Okafor"}));
  EXPECT_EQ(Shown(), kSeed[0]);
  ExpectMode(false);

  // Add, pressed by its accelerator; the key is typed, an empty balance is
  // stored as NULL, and the notes keep their line break.
  Testing::Click(*form->NewCancel);
  ExpectMode(true);
  EXPECT_EQ(Shown(), kEmpty);
  const Texts dara = {"dara@example.org", "Dara O'Neill", "1990", "", "Call after 6 pm\nNot on Sundays"};
  TypeRow(dara);
  Testing::PressKey(*form, "a", /*alt=*/true);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(Table(), (Rows{dara, kSeed[0], kSeed[1]}));
  EXPECT_EQ(Shown(), kEmpty);
  EXPECT_TRUE(form->EditEmail->Focused());
  ExpectMode(true);
  EXPECT_EQ(Listed(), (Texts{"Dara O'Neill", "Ines Moreau", "Tom Okafor"}));

  // A key that is taken: the database refuses the row, the box says so,
  // and the typed row stays for the user to correct.
  const Texts taken = {"tom@example.org", "Tom Again", "", "", ""};
  TypeRow(taken);
  Testing::Click(*form->AddUpdate);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].type, mtError);
  EXPECT_EQ(Table(), (Rows{dara, kSeed[0], kSeed[1]}));
  EXPECT_EQ(Shown(), taken);
  ExpectMode(true);

  // Cancel: browse mode, the first row by name shown.
  Testing::Click(*form->NewCancel);
  ExpectMode(false);
  EXPECT_EQ(Shown(), dara);

  // Update the third row; the key box picks the row.
  Testing::ClickItem(*form->NameList, 2);
  EXPECT_EQ(Shown(), kSeed[1]);
  Retype(*form->EditName, "Tom Okafor-Reyes");
  Retype(*form->EditBalance, "-3.75");
  Testing::Click(*form->AddUpdate);
  EXPECT_EQ(boxes.boxes.size(), 1u);
  const Texts tom = {"tom@example.org", "Tom Okafor-Reyes", "1979", "-3.75", ""};
  EXPECT_EQ(Table(), (Rows{dara, kSeed[0], tom}));
  EXPECT_EQ(Listed(), (Texts{"Dara O'Neill", "Ines Moreau", "Tom Okafor-Reyes"}));

  // A key that matches no row changes nothing, says so, and keeps the row.
  Testing::ClickItem(*form->NameList, 1);
  Retype(*form->EditEmail, "nobody@example.org");
  const Texts nobody = Shown();
  Testing::Click(*form->AddUpdate);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1].type, mtError);
  EXPECT_EQ(Table(), (Rows{dara, kSeed[0], tom}));
  EXPECT_EQ(Shown(), nobody);

  // Delete the second row.
  Testing::ClickItem(*form->NameList, 1);
  EXPECT_EQ(Shown(), kSeed[0]);
  Testing::Click(*form->Delete);
  EXPECT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(Table(), (Rows{dara, tom}));
  EXPECT_EQ(Listed(), (Texts{"Dara O'Neill", "Tom Okafor-Reyes"}));
  EXPECT_EQ(Shown(), dara);
}

}  // namespace
