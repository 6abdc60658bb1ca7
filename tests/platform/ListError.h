#pragma once
// The message of the list index error that f raises, or "(no error)".

#include <string>

#include "platform/Exceptions.h"

template <class F>
std::string ListErrorOf(F f) {
  try {
    f();
  } catch (const EListError& e) {
    return e.Message();
  }
  return "(no error)";
}
