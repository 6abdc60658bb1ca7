#pragma once
// Private hooks of the design registry, and the pieces from which the
// library's classes make their property setters.

#include <functional>
#include <string>

#include "../Component.h"
#include "../Events.h"
#include "../FormDesign.h"

namespace vcl_internal {

// Registers the database component classes (platform/db/DbDesign.cpp).
// Called once, when the design registry is first used.
void RegisterDbDesignClasses();

// The component a property is set on, as the class that declares the
// property; another class is a design fault.
template <class T>
inline T& As(TComponent& c) {
  auto* t = dynamic_cast<T*>(&c);
  if (!t) throw EDesignError("the component is a " + c.ClassName());
  return *t;
}

template <class T>
inline TPropertySetter IntegerSetter(void (T::*set)(int)) {
  return [set](TComponent& c, const TDesignValue& v, TDesignContext&) { (As<T>(c).*set)(DesignInteger(v)); };
}

template <class T>
inline TPropertySetter BooleanSetter(void (T::*set)(bool)) {
  return [set](TComponent& c, const TDesignValue& v, TDesignContext&) { (As<T>(c).*set)(DesignBoolean(v)); };
}

template <class T>
inline TPropertySetter StringSetter(void (T::*set)(const std::string&)) {
  return [set](TComponent& c, const TDesignValue& v, TDesignContext&) { (As<T>(c).*set)(DesignString(v)); };
}

template <class T>
inline TPropertySetter HandlerSetter(TNotifyEvent T::*event) {
  return [event](TComponent& c, const TDesignValue& v, TDesignContext& ctx) {
    As<T>(c).*event = ctx.Handler(v);
  };
}

template <class T>
inline std::function<TComponent*(TComponent*)> Factory() {
  return [](TComponent* owner) -> TComponent* { return new T(owner); };
}

}  // namespace vcl_internal
