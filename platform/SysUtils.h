#pragma once
// Run-time routines of the component library: ASCII case rules, number
// conversion, zero-terminated text, and the free-memory probe.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Compares ignoring ASCII case only: 0 when equal, <0 or >0 like strcmp.
int CompareText(std::string_view a, std::string_view b);
// Upper-cases the ASCII letters a to z; every other byte is kept.
std::string UpperCase(std::string_view s);
std::string IntToStr(long long value);

// Integer conversion of text: leading spaces, an optional "+" or "-", then
// decimal digits, or "$" and hexadecimal digits, up to the end; the value
// must fit a signed 32-bit integer. Anything else raises EConvertError with
// "'<text>' is not a valid integer value".
int StrToInt(std::string_view s);
// Like StrToInt, without raising: false when the text does not convert.
bool TryStrToInt(std::string_view s, int& value);

// The characters before the terminating zero, at most 255 of them
// (characters, never a split UTF-8 sequence). A null pointer gives "".
std::string StrPas(const char* text);

// Size in bytes of the largest free block that the heap can give. The real
// probe reports what the system has available; tests replace it.
long long MaxAvail();
using TMemoryProbe = std::function<long long()>;
// Installs a probe; an empty function restores the real one.
void SetMemoryProbe(TMemoryProbe probe);
