/*
 * Lets designs create a TDataSource by class name and set its DataSet property as a reference to a
 * data set.
 */
#include "DataSource.h"

#include "../DesignRegistry.h"
#include "../internal/DesignSetters.h"
#include "DataSet.h"

void RegisterDataSourceClass() {
  TDesignClass dataSource;
  dataSource.create = platform_internal::Factory<TDataSource>();
  dataSource.properties["DataSet"] = platform_internal::ReferenceSetter(&TDataSource::SetDataSet, "a data set");
  RegisterDesignClass("TDataSource", dataSource);
}
