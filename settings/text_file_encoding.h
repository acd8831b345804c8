#pragma once
// The text encoding of a settings file: a byte-order mark selects a Unicode
// encoding; without one the bytes are Windows-1252. Text inside the program is
// UTF-8.
#include <string>
#include <string_view>

namespace bw {

enum class TTextEncoding { Ansi, Utf8, Utf16Le, Utf16Be };

struct TDecodedText {
  std::string text;  // UTF-8, without the byte-order mark
  TTextEncoding encoding = TTextEncoding::Ansi;
};

TDecodedText DecodeTextFile(std::string_view bytes);

// The file's bytes for UTF-8 text: the byte-order mark of the encoding, if it
// has one, and the text. Characters Windows-1252 lacks become '?'.
std::string EncodeTextFile(std::string_view text, TTextEncoding encoding);

}  // namespace bw
