#include "Exceptions.h"

#include <utility>

// The virtual functions of Exception are defined here, so that its type
// information has one home rather than a copy in every unit that throws.
Exception::Exception(std::string message) : message_(std::move(message)) {}

Exception::~Exception() = default;

const char* Exception::what() const noexcept { return message_.c_str(); }

EListError::EListError() : Exception("List index out of bounds") {}

EOutOfMemory::EOutOfMemory() : Exception("Out of memory") {}

EDatabaseError::EDatabaseError(std::string message, TDbErrorKind kind, std::string code)
    : Exception(std::move(message)), kind_(kind), code_(std::move(code)) {}
