/*
 * Lays the line out from the stored values and notes where each field's digits land, so that a
 * count can edit them in place and needs a full layout only when that cannot work.
 */
#include "console/counter_line.h"

#include <utility>

#include "base/decimal.h"

namespace console {

counter_line::counter_line(std::vector<std::string> literals, std::vector<field_format> formats)
    : literals_(std::move(literals)),
      formats_(std::move(formats)),
      values_(formats_.size(), 0),
      first_digit_(formats_.size(), 0),
      digits_(formats_.size(), 0) {
  render();
}

void counter_line::render() {
  text_.clear();
  char digits[base::kMaxDecimal + 1];
  for (size_t i = 0; i < formats_.size(); ++i) {
    text_ += literals_[i];
    const size_t n = static_cast<size_t>(base::put_decimal(digits, values_[i]) - digits);
    const size_t width = static_cast<size_t>(formats_[i].width);
    const size_t pad = width > n ? width - n : 0;
    if (!formats_[i].left) text_.append(pad, ' ');
    first_digit_[i] = text_.size();
    digits_[i] = n;
    text_.append(digits, n);
    if (formats_[i].left) text_.append(pad, ' ');
  }
  text_ += literals_.back();
}

void counter_line::set(size_t field, int64_t value) {
  values_[field] = value;
  render();
}

void counter_line::count_with_carry(size_t field) {
  const int64_t value = ++values_[field];
  // Below zero the digits count down as the value rises, and -10 to -9 even drops one.
  if (value <= 0) {
    render();
    return;
  }
  // Carry from the last digit; a field that needs one digit more is laid out anew.
  const size_t first = first_digit_[field];
  // With 1299 this leaves 1200 and `at` just past the 2, which then becomes 3.
  size_t at = first + digits_[field];
  while (at > first && text_[at - 1] == '9') text_[--at] = '0';
  if (at > first && value > 1) {
    ++text_[at - 1];
  } else {
    // After 99 the text reads 00 here; the layout takes 100 from `values_` and moves all later
    // fields.
    render();
  }
}

}  // namespace console
