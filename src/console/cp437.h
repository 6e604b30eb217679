// Code page 437 as a terminal shows it: the console's bytes 0x80 to 0xFF are the
// box-drawing and accented characters of the DOS screen, in UTF-8 where the locale has it,
// else as plain ASCII stand-ins.
#pragma once

#include <string>

namespace console {

/// Appends the UTF-8 encoding of the code page 437 character `byte` stands for.
void append_cp437_as_utf8(std::string& out, unsigned char byte);

/// The plain ASCII byte that stands in for the code page 437 character `byte` stands for:
/// the letter without its accent, "#" for blocks and shades, "|", "-" and "+" for the lines
/// and corners of boxes, a look-alike for the other signs. Bytes below 0x80 stay as they are.
char cp437_ascii_stand_in(unsigned char byte);

}  // namespace console
