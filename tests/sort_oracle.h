// The order the line sort gives a file, worked out the plain way, for tests to compare with.
#pragma once

#include <string>
#include <vector>

namespace test_support {

/// The lines in the order the line sort leaves them: runs of 1024 lines in input order, each
/// sorted stably with letters folded to capitals and bytes compared unsigned, then merged two
/// at a time, oldest first, the second run's line first on lines equal but for letter case.
/// Every line must be shorter than 1024 bytes; a last line without its LF keeps its bytes as
/// given (the caller adds the line end the sort gives it where it does not land last).
std::vector<std::string> sorted_as_the_line_sort(const std::vector<std::string>& lines);

}  // namespace test_support
