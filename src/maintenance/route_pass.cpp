/*
 * Reads the route file line by line, has each line classified, stores the accepted ones and keeps
 * the counts. The call sign is a view into the line buffer, so it must be stored before the next
 * read.
 */
#include "maintenance/route_pass.h"

#include <cstring>
#include <string>

#include "maintenance/classify_line.h"
#include "textio/decimal.h"

namespace maintenance {

namespace {

constexpr size_t kRouteLineCapacity = 80;

// "Record validi: %9d su: %-9d   scartati: %-5d  doppi %d\r"
std::string_view progress_line(char* out, const pass_counters& c) {
  char* p = out;
  auto put = [&p](std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    p += text.size();
  };
  put("Record validi: ");
  p = textio::put_padded(p, c.total - c.discarded, 9, false);
  put(" su: ");
  p = textio::put_padded(p, c.total, 9, true);
  put("   scartati: ");
  p = textio::put_padded(p, c.discarded, 5, true);
  put("  doppi ");
  p = textio::put_decimal(p, c.duplicates);
  put("\r");
  return {out, static_cast<size_t>(p - out)};
}

}  // namespace

textio::failure cannot_read(std::string_view route_path) {
  return {"\nNon riesco a leggere " + std::string(route_path)};
}

textio::outcome<pass_counters> route_pass(textio::text_stream& route, std::string_view route_path,
                                          record_store& store, textio::console& out) {
  pass_counters counters;
  textio::line_buffer line(kRouteLineCapacity);
  // The labels and the closing carriage return take 42 of the 128 bytes; the rest leaves room for
  // the four numbers.
  char progress[128 + 4 * textio::kMaxDecimal];
  while (textio::read_line(route, line)) {
    ++counters.total;
    textio::show_progress(out, progress_line(progress, counters), false);
    const line_verdict verdict = classify_line(line.view());
    if (!verdict.accepted) {
      ++counters.discarded;
      continue;
    }
    store_record(store, verdict.callsign, line.view());
    if (store.duplicate_flag) {
      // A repeat counts as discarded whichever line the store kept, so total less discarded is the
      // number of call signs added: 5 lines with 1 rejected and 1 repeat leave 3.
      ++counters.duplicates;
      ++counters.discarded;
      store.duplicate_flag = false;
    }
  }
  // The loop ends on a read error as well as at the end of the file; only this check tells them
  // apart.
  if (route.error()) return cannot_read(route_path);
  return counters;
}

}  // namespace maintenance
