#pragma once
// The whole public interface of the component library, and its start-up.

#include "Application.h"
#include "Button.h"
#include "Component.h"
#include "ConflictDialog.h"
#include "Control.h"
#include "DesignRegistry.h"
#include "DesignWriter.h"
#include "Dialogs.h"
#include "Edit.h"
#include "Events.h"
#include "Exceptions.h"
#include "FilterBox.h"
#include "Form.h"
#include "FormDesign.h"
#include "Label.h"
#include "ListBox.h"
#include "LookupBox.h"
#include "Memo.h"
#include "Screen.h"
#include "ShortString.h"
#include "Strings.h"
#include "SysUtils.h"
#include "db/Alias.h"
#include "db/DataSet.h"
#include "db/DataSource.h"
#include "db/Database.h"
#include "db/Field.h"
#include "db/Query.h"
#include "db/TableSchema.h"
#include "db/TextSearch.h"

// Registers every class of the library with the design registry, once.
// TApplication's constructor calls it, so designs may name the library's
// classes from then on.
void RegisterPlatformClasses();
