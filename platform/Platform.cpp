#include "Platform.h"

void RegisterPlatformClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  // A class takes the properties its base class has when it is registered,
  // so the bases come first.
  RegisterControlClass();
  RegisterEditClass();
  RegisterMemoClass();
  RegisterListBoxClass();
  RegisterLookupBoxClass();
  RegisterFilterBoxClass();
  RegisterButtonClass();
  RegisterLabelClass();
  RegisterFormClass();
  RegisterDatabaseClass();
  RegisterQueryClass();
  RegisterFieldClasses();
  RegisterDataSourceClass();
}
