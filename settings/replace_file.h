#pragma once
// Replaces a file's content so that it is never seen half written: the bytes go
// to a new file beside it, which is then renamed over the old one.
#include <string>
#include <string_view>

namespace bw {

// Missing folders on the way are created. An existing file keeps its
// permissions (and its owner, where the process may set it); a symbolic link at
// `path` is replaced, not followed. Throws ESettingsFileError (Write).
void ReplaceFileContents(const std::string& path, std::string_view bytes);

}  // namespace bw
