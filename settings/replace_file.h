#pragma once
// Replaces a file's content so that it is never seen half written: the bytes go
// to a new file beside it, which is then renamed over the old one.
#include <optional>
#include <string>
#include <string_view>

#include "common/file_owner.h"

namespace bw {

// Missing folders on the way are created. An existing file keeps its
// permissions (and its owner, where the process may set it); a symbolic link at
// `path` is replaced, not followed. A new file and the folders made for it go
// to `owner`, when given. Throws ESettingsFileError (Write).
void ReplaceFileContents(const std::string& path, std::string_view bytes,
                         const std::optional<TFileOwner>& owner = {});

}  // namespace bw
