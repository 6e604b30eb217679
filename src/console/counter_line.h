// A line of fixed text and decimal fields, as a pattern of %d, %9d and %-9d prints it, kept
// as text so that counting one up changes only the digits that change. The route pass shows
// such a line for every line it reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace console {

class counter_line {
 public:
  /// A field: its minimum width (blanks in front, or behind when `left`).
  struct field_format {
    int width;
    bool left;
  };

  /// `literals` surround the fields: literal 0, field 0, literal 1, ... field n-1,
  /// literal n. Every field starts at 0.
  counter_line(std::vector<std::string> literals, std::vector<field_format> formats);

  /// Adds one to a field. Most often only its last digit changes, in place.
  void count(size_t field) {
    char& last = text_[first_digit_[field] + digits_[field] - 1];
    const int64_t value = values_[field];
    if (value > 0 && value < INT64_MAX && last != '9') {
      values_[field] = value + 1;
      ++last;
      return;
    }
    count_with_carry(field);
  }

  /// Sets a field to any value, laying the line out anew.
  void set(size_t field, int64_t value);

  std::string_view view() const { return text_; }

 private:
  void count_with_carry(size_t field);
  void render();

  std::vector<std::string> literals_;
  std::vector<field_format> formats_;
  std::vector<int64_t> values_;
  std::vector<size_t> first_digit_;  // where each field's digits start in `text_`
  std::vector<size_t> digits_;       // how many digits each field has
  std::string text_;
};

}  // namespace console
