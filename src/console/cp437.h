// Code page 437 as a UTF-8 terminal shows it: the console's bytes 0x80 to 0xFF are
// the box-drawing and accented characters of the DOS screen.
#pragma once

#include <string>

namespace console {

/// Appends the UTF-8 encoding of the code page 437 character `byte` stands for.
void append_cp437_as_utf8(std::string& out, unsigned char byte);

}  // namespace console
