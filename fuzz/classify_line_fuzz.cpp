// classify_line on any line, against the C library's own formatted input: the scan with the
// route file's pattern must find its three fields exactly when classify_line's scan does,
// with the same call sign, and the verdict must follow from the dots and the call sign's
// shape.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "route/classify_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const route::line_verdict verdict = route::classify_line(line);

  // Buffers as long as the line, so no field can overflow them.
  std::vector<char> callsign(size + 1), field2(size + 1), field3(size + 1);
  const int fields =
      line.empty() || line[0] == '#'
          ? 0
          : std::sscanf(line.c_str(), "%*2s %[0-9A-Za-z] %*1s %[#0-9A-Za-z] %*1s %[#0-9A-Za-z]",
                        callsign.data(), field2.data(), field3.data());
  const bool accepted = fields == 3 && std::count(line.begin(), line.end(), '.') >= 2 &&
                        route::is_valid_callsign(callsign.data());
  fuzz::expect(verdict.accepted() == accepted, "verdict differs from the formatted input's");
  if (accepted)
    fuzz::expect(verdict.callsign == std::string_view(callsign.data()), "call sign differs");
  return 0;
}
