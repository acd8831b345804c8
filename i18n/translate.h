#pragma once
// The translation lookup: every message the program shows is written in
// English and passed through Translate at the moment it is shown. The table
// holds the "[strings]" lines of the current language, each "key=value".
// Lookups may come from the recovery job's thread while the window replaces
// the table, so both sides take one shared lock.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

// The current language's text for an English message; the message itself
// when the table has no entry for it. An entry with an empty value gives "".
std::string Translate(std::string_view text);

// Replaces the table (lines "key=value" in their stored order). An empty list
// brings every message back in English.
void SetStringsTable(std::vector<std::string> lines);

// Name lookup shared with the caption and hint tables: the value of the first
// line whose key (the text before its first '=') equals `key` without regard
// to case. Lines without '=' are no entries.
std::optional<std::string_view> FindTableValue(const std::vector<std::string>& lines,
                                               std::string_view key);

}  // namespace bw
