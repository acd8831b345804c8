#pragma once
// Text that came from the update server (names, addresses, the version) made
// safe to print on a terminal: control characters (C0, DEL, C1) and bytes
// that are not UTF-8 are written as escapes, so that nothing the server sends
// can move the cursor, change colours or set the window title.
#include <string>
#include <string_view>

namespace bw {

// "\xNN" for a control byte or a byte that is not part of UTF-8, "\u00NN" for
// a C1 control written in UTF-8, "\\" for a backslash; all else as it is.
std::string PrintableText(std::string_view text);

}  // namespace bw
