// The end of a dry run's listing: the bytes of the route file from the Ctrl-Z that ended its
// data on, which a run never reads and so drops, handed up line by line in parts, one step
// at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/outcome.h"
#include "dostext/text_stream.h"

namespace route {

/// What one step over the tail gave.
enum class tail_event : uint8_t {
  line_start,  // a line begins: its number is `number`
  text,        // bytes of the line in hand, none of them CR or LF: `text`
  line_end,    // the line in hand ends with its LF
  block_end,   // a block of the file has been handed up; the next step reads another, and
               // is the place to look for an interruption
  end,         // nothing more follows; `line_open` says whether a line was left unended
  failed,      // a read failed: `cause` says where and why
};

/// The tail as it stands between two steps. When a Ctrl-Z ended the data of the route file
/// read to its end, it gives the lines from the Ctrl-Z on, numbered from `ctrl_z_line` (the
/// number of the line the Ctrl-Z lies on), without their CR bytes; nothing when only Ctrl-Z,
/// CR and LF bytes follow, as a DOS file's usual ending has.
struct tail {
  tail(dostext::text_stream& route, int64_t ctrl_z_line) : route(route), number(ctrl_z_line) {}

  dostext::text_stream& route;
  int64_t number;
  std::string_view text;
  bool line_open = false;
  base::failure cause;
  // The reading: started once looked at whether anything worth listing follows.
  bool started = false;
  int64_t at = -1;
  std::unique_ptr<char[]> block;
  std::string_view rest;  // of the block in hand, not yet handed up
  bool in_block = false;
};

/// Takes the next step over the tail.
tail_event tail_step(tail& t);

}  // namespace route
