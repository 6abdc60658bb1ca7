#pragma once
// The design registry: the component classes that designs may name, each
// with its factory and the setters of its properties. Every class of the
// library registers itself beside its own code; RegisterPlatformClasses (Platform.h)
// calls those registrations once, when the application object starts.
// A name that is not registered is a design fault, never ignored.

#include <functional>
#include <map>
#include <string>

#include "FormDesign.h"

class TComponent;

using TPropertySetter = std::function<void(TComponent&, const TDesignValue&, TDesignContext&)>;

struct TDesignClass {
  std::function<TComponent*(TComponent* owner)> create;  // empty for form classes
  std::map<std::string, TPropertySetter> properties;
};

// Registers a component class that designs may name; its properties include
// those of the class named by `base`, if any, as registered so far.
void RegisterDesignClass(const std::string& name, TDesignClass cls, const std::string& base = "");

// The registered class of that name (ASCII case ignored), or nullptr; with
// registeredName, also the name it was registered under.
const TDesignClass* FindDesignClass(const std::string& name, std::string* registeredName = nullptr);
// The setter of the class's property of that name (ASCII case ignored), or
// nullptr.
const TPropertySetter* FindDesignProperty(const TDesignClass& cls, const std::string& name);
