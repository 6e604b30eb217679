#include "linesort/compare_lines.h"

#include "textio/dos_path.h"

namespace linesort {

int compare_lines(std::string_view a, std::string_view b) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    if (a[i] == b[i]) continue;
    const int x = textio::fold_letter(static_cast<unsigned char>(a[i]));
    const int y = textio::fold_letter(static_cast<unsigned char>(b[i]));
    if (x != y) return x - y;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace linesort
