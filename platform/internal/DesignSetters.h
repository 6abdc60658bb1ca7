#pragma once
// The pieces from which the library's classes make their factories and
// property setters for the design registry.

#include <functional>
#include <string>

#include "../Component.h"
#include "../DesignRegistry.h"
#include "../Events.h"
#include "../Strings.h"

namespace platform_internal {

// The component a property is set on, as the class that declares the
// property; another class is a design fault.
template <class T>
inline T& As(TComponent& c) {
  auto* t = dynamic_cast<T*>(&c);
  if (!t) throw EDesignError("the component is a " + c.ClassName());
  return *t;
}

// The numbers that a design may give a property. Designs are user input:
// no number may make the library allocate more than a screen shows or
// overflow what it computes, so every integer property names its range.
struct DesignRange {
  int low;
  int high;
};
// Places and sizes in design pixels: what a screen's coordinates hold.
inline constexpr DesignRange kDesignPosition{-32768, 32767};
inline constexpr DesignRange kDesignSize{0, 32767};
inline constexpr DesignRange kDesignTabOrder{0, 32767};
// Font heights in design pixels, characters (negative) or line cells.
inline constexpr DesignRange kDesignFontHeight{-1000, 1000};
// Shares in percent (a control's anchors).
inline constexpr DesignRange kDesignShare{0, 100};
// Lengths of text a control takes (those outside 1 to 255 mean 255).
inline constexpr DesignRange kDesignLength{0, 32767};

// The integer v within range; else EDesignError "the number N is out of
// range (low to high)".
inline int DesignInteger(const TDesignValue& v, DesignRange range) {
  const int n = DesignInteger(v);
  if (n < range.low || n > range.high)
    throw EDesignError("the number " + std::to_string(n) + " is out of range (" + std::to_string(range.low) +
                       " to " + std::to_string(range.high) + ")");
  return n;
}

template <class T>
inline TPropertySetter BoundedIntegerSetter(void (T::*set)(int), DesignRange range) {
  return [set, range](TComponent& c, const TDesignValue& v, TDesignContext&) {
    (As<T>(c).*set)(DesignInteger(v, range));
  };
}

template <class T>
inline TPropertySetter BooleanSetter(void (T::*set)(bool)) {
  return [set](TComponent& c, const TDesignValue& v, TDesignContext&) { (As<T>(c).*set)(DesignBoolean(v)); };
}

template <class T>
inline TPropertySetter StringSetter(void (T::*set)(const std::string&)) {
  return [set](TComponent& c, const TDesignValue& v, TDesignContext&) { (As<T>(c).*set)(DesignString(v)); };
}

// Lines of text (a string or a list of strings) that replace the lines of
// the list that `lines` gives.
template <class T>
inline TPropertySetter StringsSetter(TStrings& (T::*lines)()) {
  return [lines](TComponent& c, const TDesignValue& v, TDesignContext&) {
    TStrings& list = (As<T>(c).*lines)();
    list.Clear();
    for (const std::string& s : DesignStrings(v)) list.Add(s);
  };
}

template <class T>
inline TPropertySetter HandlerSetter(TNotifyEvent T::*event) {
  return [event](TComponent& c, const TDesignValue& v, TDesignContext& ctx) {
    As<T>(c).*event = ctx.Handler(v);
  };
}

// A reference to another component of the form, of class Target (described
// as `what` in the fault "'Name' is not <what>"), set once all components
// exist.
template <class T, class Target>
inline TPropertySetter ReferenceSetter(void (T::*set)(Target*), const char* what) {
  return [set, what](TComponent& c, const TDesignValue& v, TDesignContext& ctx) {
    T* self = &As<T>(c);
    ctx.ResolveComponent(v, [self, set, what](TComponent* target) {
      auto* t = dynamic_cast<Target*>(target);
      if (!t) throw EDesignError("'" + target->Name() + "' is not " + what);
      (self->*set)(t);
    });
  };
}

template <class T>
inline std::function<TComponent*(TComponent*)> Factory() {
  return [](TComponent* owner) -> TComponent* { return new T(owner); };
}

}  // namespace platform_internal
