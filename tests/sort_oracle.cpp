/*
 * Builds the expected order by sorting runs of 1024 lines, then merging them through a queue until
 * one is left. Lines compare by their folded bytes. Ties between runs depend on merge order, so
 * run length and queue order both shape the result.
 */
#include "sort_oracle.h"

#include <algorithm>
#include <deque>

namespace test_support {

namespace {

std::vector<unsigned char> folded(const std::string& line) {
  std::vector<unsigned char> key(line.begin(), line.end());
  for (unsigned char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
  return key;
}

}  // namespace

std::vector<std::string> sorted_as_the_line_sort(const std::vector<std::string>& lines) {
  const auto before = [](const std::string& a, const std::string& b) {
    return folded(a) < folded(b);
  };
  std::deque<std::vector<std::string>> queue;
  // Empty input still queues one empty run, so the final front() has an element to return.
  for (size_t i = 0;; i += 1024) {
    const size_t end = std::min(i + 1024, lines.size());
    std::vector<std::string> run(lines.begin() + static_cast<std::ptrdiff_t>(i),
                                 lines.begin() + static_cast<std::ptrdiff_t>(end));
    std::stable_sort(run.begin(), run.end(), before);
    queue.push_back(std::move(run));
    // A source of exactly 1024 lines ends with an empty run.
    if (end - i < 1024) break;
  }
  while (queue.size() > 1) {
    const std::vector<std::string> a = std::move(queue.front());
    queue.pop_front();
    const std::vector<std::string> b = std::move(queue.front());
    queue.pop_front();
    std::vector<std::string> merged;
    merged.reserve(a.size() + b.size());
    size_t x = 0;
    size_t y = 0;
    while (x < a.size() || y < b.size()) {
      // A tie takes b's line. Runs A, B, C first leave C, BA in the queue; C is then a, so equal
      // lines end up as B, A, C.
      if (x < a.size() && (y == b.size() || before(a[x], b[y])))
        merged.push_back(a[x++]);
      else
        merged.push_back(b[y++]);
    }
    queue.push_back(std::move(merged));
  }
  return queue.front();
}

}  // namespace test_support
