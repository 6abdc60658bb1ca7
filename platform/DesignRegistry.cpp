/*
 * Keeps one process-wide map of component classes and looks up classes and their property setters
 * by name. Registration flattens inheritance: the base's setters are copied into the new class, so
 * a base must be registered first, and setters it gains later do not reach classes already
 * registered.
 */
#include "DesignRegistry.h"

#include <algorithm>

#include "SysUtils.h"

namespace {

std::map<std::string, TDesignClass>& Classes() {
  static std::map<std::string, TDesignClass> classes;
  return classes;
}

// The entry of that key, else the first whose key is equal ignoring ASCII
// case.
template <class Map>
auto FindIgnoringCase(Map& map, const std::string& key) {
  auto it = map.find(key);
  if (it != map.end()) return it;
  return std::find_if(map.begin(), map.end(), [&](const auto& kv) { return CompareText(kv.first, key) == 0; });
}

}  // namespace

void RegisterDesignClass(const std::string& name, TDesignClass cls, const std::string& base) {
  if (!base.empty()) {
    const TDesignClass* b = FindDesignClass(base);
    if (!b) throw EDesignError("cannot register " + name + ": unknown base class '" + base + "'");
    // emplace leaves an existing key alone, so a setter the class brings itself wins over the
    // base's of the same spelling.
    for (const auto& [prop, setter] : b->properties) cls.properties.emplace(prop, setter);
  }
  Classes()[name] = std::move(cls);
}

const TDesignClass* FindDesignClass(const std::string& name, std::string* registeredName) {
  auto& classes = Classes();
  auto it = FindIgnoringCase(classes, name);
  if (it == classes.end()) return nullptr;
  if (registeredName) *registeredName = it->first;
  // The pointer stays good as further classes are added, since std::map does not move its entries.
  return &it->second;
}

const TPropertySetter* FindDesignProperty(const TDesignClass& cls, const std::string& name) {
  auto it = FindIgnoringCase(cls.properties, name);
  return it == cls.properties.end() ? nullptr : &it->second;
}
