#pragma once
// Reading a design into a form (FormDesign.cpp).

#include <string>

class TForm;

namespace platform_internal {

// Creates the design's components with the form as owner (and parent, for
// controls), sets their properties and resolves component references.
// Raises EDesignError naming the resource and the line.
void LoadDesign(TForm& form, const std::string& text, const std::string& resourceName);

}  // namespace platform_internal
