#pragma once
// Environment variables that a test changes, put back when it ends:
//
//   const vornik_test::SavedVariables saved({"PGSERVICE", "PGSERVICEFILE"});
//   setenv("PGSERVICE", "slow", 1);
//   // as they were (set to their old value, or unset) once `saved` goes

#include <stdlib.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace vornik_test {

class SavedVariables {
 public:
  explicit SavedVariables(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const char* value = getenv(name);
      saved_.push_back({name, value ? value : "", value != nullptr});
    }
  }
  ~SavedVariables() {
    for (const Saved& v : saved_) {
      if (v.set) setenv(v.name.c_str(), v.value.c_str(), 1);
      else unsetenv(v.name.c_str());
    }
  }
  SavedVariables(const SavedVariables&) = delete;
  SavedVariables& operator=(const SavedVariables&) = delete;

 private:
  struct Saved {
    std::string name, value;
    bool set;
  };
  std::vector<Saved> saved_;
};

}  // namespace vornik_test
