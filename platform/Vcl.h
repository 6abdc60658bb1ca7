#pragma once
// The whole public interface of the component library.

#include "Component.h"
#include "Control.h"
#include "Dialogs.h"
#include "Events.h"
#include "Exceptions.h"
#include "FormDesign.h"
#include "Forms.h"
#include "ShortString.h"
#include "StdCtrls.h"
#include "Strings.h"
#include "SysUtils.h"
#include "db/Alias.h"
#include "db/Db.h"
