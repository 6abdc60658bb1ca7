#pragma once
// The whole public interface of the component library.

#include "Application.h"
#include "Component.h"
#include "Control.h"
#include "Dialogs.h"
#include "Events.h"
#include "Exceptions.h"
#include "Form.h"
#include "FormDesign.h"
#include "Screen.h"
#include "ShortString.h"
#include "StdCtrls.h"
#include "Strings.h"
#include "SysUtils.h"
#include "db/Alias.h"
#include "db/Db.h"
