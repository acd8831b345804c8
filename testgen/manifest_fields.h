#pragma once
// The tab-separated text form the generators' manifests share: one record a
// line, "-" for an empty field, lines starting with '#' are comments.
#include <string>
#include <vector>

namespace bw::testgen {

// A field as written: "-" when empty; tabs and line breaks are refused.
std::string ManifestField(const std::string& text);
// A field as read back.
std::string ManifestUnfield(const std::string& text);

struct TManifestRow {
  int lineNumber = 0;
  std::vector<std::string> fields;
};

// Every record of the file; throws naming the file and line when a record
// does not have fieldCount fields, or when the file can't be opened.
std::vector<TManifestRow> ReadManifestRows(const std::string& path, size_t fieldCount);

}  // namespace bw::testgen
