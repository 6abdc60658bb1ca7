// Design classes of the database components.
//
// "Connected" of a TDatabase and "Active" of a TQuery wait for the loaded
// step, which runs in component order. A query that opens there before its
// database component has had its own loaded step connects that database
// itself, so the order of the two in a design does not matter.
#include "../FormDesign.h"
#include "../internal/DesignRegistry.h"
#include "DataSource.h"
#include "Database.h"
#include "Field.h"
#include "Query.h"

namespace {

using vcl_internal::As;
using vcl_internal::BooleanSetter;
using vcl_internal::Factory;
using vcl_internal::HandlerSetter;
using vcl_internal::StringSetter;

TPropertySetter DataSetReference(void (*assign)(TComponent& self, TDataSet* dataSet)) {
  return [assign](TComponent& self, const TDesignValue& v, TDesignContext& ctx) {
    TComponent* selfPtr = &self;
    ctx.ResolveComponent(v, [selfPtr, assign](TComponent* target) {
      auto* dataSet = dynamic_cast<TDataSet*>(target);
      if (!dataSet) throw EDesignError("'" + target->Name() + "' is not a data set");
      assign(*selfPtr, dataSet);
    });
  };
}

}  // namespace

void vcl_internal::RegisterDbDesignClasses() {
  TDesignClass database;
  database.create = Factory<TDatabase>();
  database.properties["AliasName"] = StringSetter(&TDatabase::SetAliasName);
  database.properties["DatabaseName"] = StringSetter(&TDatabase::SetDatabaseName);
  database.properties["LoginPrompt"] = BooleanSetter(&TDatabase::SetLoginPrompt);
  database.properties["Connected"] = BooleanSetter(&TDatabase::SetConnectedOnLoad);
  RegisterDesignClass("TDatabase", database);

  TDesignClass query;
  query.create = Factory<TQuery>();
  query.properties["DatabaseName"] = StringSetter(&TQuery::SetDatabaseName);
  query.properties["SQL"] = [](TComponent& c, const TDesignValue& v, TDesignContext&) {
    TStrings& lines = As<TQuery>(c).SQL();
    lines.Clear();
    for (const std::string& s : DesignStrings(v)) lines.Add(s);
  };
  query.properties["Active"] = BooleanSetter(&TQuery::SetActiveOnLoad);
  query.properties["AfterOpen"] = HandlerSetter(&TQuery::AfterOpen);
  RegisterDesignClass("TQuery", query);

  TDesignClass field;  // no factory: only its derived classes are placed
  field.properties["DataSet"] = DataSetReference(
      [](TComponent& self, TDataSet* dataSet) { As<TField>(self).SetDataSet(dataSet); });
  field.properties["FieldName"] = StringSetter(&TField::SetFieldName);
  field.properties["Size"] = [](TComponent& c, const TDesignValue& v, TDesignContext&) {
    const int size = DesignInteger(v);
    if (size < 0) throw EDesignError("a field size cannot be negative");
    As<TField>(c).SetSize(size);
  };
  RegisterDesignClass("TField", field);

  TDesignClass integerField;
  integerField.create = Factory<TIntegerField>();
  RegisterDesignClass("TIntegerField", integerField, "TField");

  TDesignClass stringField;
  stringField.create = Factory<TStringField>();
  RegisterDesignClass("TStringField", stringField, "TField");

  TDesignClass dataSource;
  dataSource.create = Factory<TDataSource>();
  dataSource.properties["DataSet"] = DataSetReference(
      [](TComponent& self, TDataSet* dataSet) { As<TDataSource>(self).SetDataSet(dataSet); });
  RegisterDesignClass("TDataSource", dataSource);
}
