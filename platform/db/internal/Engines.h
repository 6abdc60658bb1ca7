#pragma once
// The engines by the alias's driver word. Only the library's own .cpp
// files include this header.

#include <string>

namespace platform_internal {

class Engine;

// The engine of an alias's driver word ("sqlite", "postgresql"), nullptr
// for a word of no engine.
const Engine* EngineFor(const std::string& driver);

}  // namespace platform_internal
