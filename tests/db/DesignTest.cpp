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

// A form that tells when its steps run and what faults it is told of.
class TStepsForm : public TDbForm {
 public:
  explicit TStepsForm(TComponent* owner) : TDbForm(owner) {
    RegisterHandler("FillListBoxAfterOpen", [this](TObject* sender) {
      steps.push_back("AfterOpen of " + dynamic_cast<TComponent*>(sender)->Name());
      if (failing) throw EDatabaseError("the rows cannot be listed");
    });
    RegisterHandler("FormCreate", [this](TObject*) { steps.push_back("OnCreate"); });
  }
  std::string ClassName() const override { return "TStepsForm"; }
  std::vector<std::string> steps;
  bool failing = false;
  std::vector<std::string> faults;  // component, line and message

 protected:
  void Loaded() override {
    TDbForm::Loaded();
    steps.push_back("Loaded");
  }
  void LoadingFault(const TComponent& at, int line, const std::exception& fault) override {
    faults.push_back(at.Name() + " " + std::to_string(line) + " " + fault.what());
  }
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

// A handler that the design names waits for the form's own loaded step:
// the query opens in its loaded step, and its AfterOpen runs once the form
// is loaded, before OnCreate. A fault there leaves the load, at the line
// of the property that names the handler.
TEST_P(DbTest, DesignHandlersRunOnceTheFormHasLoaded) {
  std::string design = kDbDesign;
  design.replace(0, design.find('\n'), "Steps: TStepsForm\n  OnCreate = FormCreate");
  const std::vector<std::string> expected = {"Loaded", "AfterOpen of FillListBox", "OnCreate"};
  {
    TStepsForm form(nullptr);
    form.InitializeFormFromText(design, "Steps.form");
    EXPECT_EQ(form.steps, expected);
    EXPECT_TRUE(form.faults.empty());
    // Once loaded, the handler runs when its event comes.
    auto* q = dynamic_cast<TQuery*>(form.FindComponent("FillListBox"));
    q->Close();
    q->Open();
    EXPECT_EQ(form.steps.size(), 4u);
  }
  TStepsForm form(nullptr);
  form.failing = true;
  try {
    form.InitializeFormFromText(design, "Steps.form");
    FAIL() << "loaded";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "the rows cannot be listed");
  }
  EXPECT_EQ(form.steps, (std::vector<std::string>{"Loaded", "AfterOpen of FillListBox"}));
  EXPECT_EQ(form.faults, (std::vector<std::string>{"FillListBox 8 the rows cannot be listed"}));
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
