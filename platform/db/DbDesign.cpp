// Design classes of the database components.
//
// "Connected" of a TDatabase and "Active" of a TQuery wait for the loaded
// step, which runs in component order. A query that opens there before its
// database component has had its own loaded step connects that database
// itself, so the order of the two in a design does not matter.
#include "../FormDesign.h"
#include "../internal/DesignRegistry.h"
#include "Db.h"

namespace {

template <class T>
T& As(TComponent& c) {
  auto* t = dynamic_cast<T*>(&c);
  if (!t) throw EDesignError("the component is a " + c.ClassName());
  return *t;
}

template <class T>
std::function<TComponent*(TComponent*)> Factory() {
  return [](TComponent* owner) -> TComponent* { return new T(owner); };
}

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
  database.properties["AliasName"] = [](TComponent& c, const TDesignValue& v, TDesignContext&) {
    As<TDatabase>(c).SetAliasName(DesignString(v));
  };
  database.properties["DatabaseName"] = [](TComponent& c, const TDesignValue& v, TDesignContext&) {
    As<TDatabase>(c).SetDatabaseName(DesignString(v));
  };
  database.properties["LoginPrompt"] = [](TComponent& c, const TDesignValue& v, TDesignContext&) {
    As<TDatabase>(c).SetLoginPrompt(DesignBoolean(v));
  };
  database.properties["Connected"] = [](TComponent& c, const TDesignValue& v, TDesignContext&) {
    As<TDatabase>(c).SetConnectedOnLoad(DesignBoolean(v));
  };
  RegisterDesignClass("TDatabase", database);

  TDesignClass query;
  query.create = Factory<TQuery>();
  query.properties["DatabaseName"] = [](TComponent& c, const TDesignValue& v, TDesignContext&) {
    As<TQuery>(c).SetDatabaseName(DesignString(v));
  };
  query.properties["SQL"] = [](TComponent& c, const TDesignValue& v, TDesignContext&) {
    TStrings& lines = As<TQuery>(c).SQL();
    lines.Clear();
    for (const std::string& s : DesignStrings(v)) lines.Add(s);
  };
  query.properties["Active"] = [](TComponent& c, const TDesignValue& v, TDesignContext&) {
    As<TQuery>(c).SetActiveOnLoad(DesignBoolean(v));
  };
  query.properties["AfterOpen"] = [](TComponent& c, const TDesignValue& v, TDesignContext& ctx) {
    As<TQuery>(c).AfterOpen = ctx.Handler(v);
  };
  RegisterDesignClass("TQuery", query);

  TDesignClass field;  // no factory: only its derived classes are placed
  field.properties["DataSet"] = DataSetReference(
      [](TComponent& self, TDataSet* dataSet) { As<TField>(self).SetDataSet(dataSet); });
  field.properties["FieldName"] = [](TComponent& c, const TDesignValue& v, TDesignContext&) {
    As<TField>(c).SetFieldName(DesignString(v));
  };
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
