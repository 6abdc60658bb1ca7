// The database components in a form's design: connected and opened in the
// loaded step whatever their order, and a design whose database cannot
// connect. Both engines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Form.h"
#include "platform/db/DataSource.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "tests/db/DbFixture.h"

namespace db_test {
namespace {

// A form whose design holds the database components, the list query
// before its database as in the main window.
class TDbForm : public TForm {
 public:
  explicit TDbForm(TComponent* owner) : TForm(owner) {
    RegisterHandler("FillListBoxAfterOpen", [this](TObject* sender) {
      senders.push_back(sender);
      auto* q = static_cast<TQuery*>(sender);
      listed.clear();
      for (q->First(); !q->Eof(); q->Next()) listed.push_back(q->Fields(2).AsString());
    });
  }
  std::string ClassName() const override { return "TDbForm"; }
  std::vector<TObject*> senders;
  std::vector<std::string> listed;
};

const char* const kDbDesign = R"(DbForm: TDbForm
  Caption = "Data"
FillListBox: TQuery
  DatabaseName = "TEST2"
  SQL = "select *", "from Table1", "order by Description"
  Active = true
  AfterOpen = FillListBoxAfterOpen
FillListBoxSEQNUM: TIntegerField
  DataSet = FillListBox
  FieldName = "SEQNUM"
FillListBoxCODE: TStringField
  DataSet = FillListBox
  FieldName = "CODE"
  Size = 20
FillListBoxDESCRIPTION: TStringField
  DataSet = FillListBox
  FieldName = "DESCRIPTION"
  Size = 50
DataSource1: TDataSource
  DataSet = FillListBox
Database1: TDatabase
  AliasName = "TEST_DB"
  DatabaseName = "TEST2"
  LoginPrompt = false
  Connected = true
)";

TEST_P(DbTest, ADesignConnectsAndOpensInTheLoadedStepWhateverTheOrder) {
  TDbForm form(nullptr);
  form.InitializeFormFromText(kDbDesign, "DbForm.form");
  auto* q = dynamic_cast<TQuery*>(form.FindComponent("FillListBox"));
  auto* db = dynamic_cast<TDatabase*>(form.FindComponent("Database1"));
  auto* source = dynamic_cast<TDataSource*>(form.FindComponent("DataSource1"));
  ASSERT_TRUE(q && db && source);
  EXPECT_TRUE(db->Connected());
  EXPECT_FALSE(db->LoginPrompt());
  EXPECT_TRUE(q->Active());
  EXPECT_EQ(source->DataSet(), q);
  EXPECT_EQ(form.senders, (std::vector<TObject*>{q}));
  EXPECT_EQ(form.listed, (std::vector<std::string>{"Bolts", "Cables", "Gadgets", "Nuts", "Springs", "Widgets"}));
  ASSERT_EQ(q->FieldCount(), 3);
  EXPECT_EQ(&q->Fields(1), form.FindComponent("FillListBoxCODE"));
  EXPECT_EQ(q->Fields(1).Size(), 20);
  EXPECT_EQ(q->Fields(0).ClassName(), "TIntegerField");
}

TEST_P(DbTest, ADesignWhoseDatabaseCannotConnectFailsToLoad) {
  std::string design = kDbDesign;
  design.replace(design.find("\"TEST_DB\""), 9, "\"NO_SUCH_DB\"");
  TDbForm form(nullptr);
  try {
    form.InitializeFormFromText(design, "DbForm.form");
    FAIL() << "loaded";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("NO_SUCH_DB"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace db_test
