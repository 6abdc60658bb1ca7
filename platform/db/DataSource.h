#pragma once
// TDataSource: names the data set that data controls show.

#include <string>

#include "../Component.h"

class TDataSet;

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner) : TComponent(owner) {}
  std::string ClassName() const override { return "TDataSource"; }
  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet) { dataSet_ = dataSet; }

 private:
  TDataSet* dataSet_ = nullptr;
};

// Registers TDataSource and its properties for designs.
void RegisterDataSourceClass();
