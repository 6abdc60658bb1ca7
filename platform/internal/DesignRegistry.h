#pragma once
// Private hooks of the design registry.

namespace vcl_internal {

// Registers the database component classes (platform/db/DbDesign.cpp).
// Called once, when the design registry is first used.
void RegisterDbDesignClasses();

}  // namespace vcl_internal
