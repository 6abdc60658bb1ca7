// libFuzzer target: an alias file read by ResolveAlias
// (FuzzHarness::ResolveAliasText). A refusal by the library is a clean end;
// a crash, a sanitizer report, another exception or a hang is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Harness.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzHarness::Prepare(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzHarness::ResolveAliasText(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
