#pragma once
// Moves a saved picture to its original name and folder below the output
// folder. Every folder is made and opened relative to the one above it and
// never through a symbolic link, so the path stays inside the output folder
// whatever the names say or the folder already holds; no file is replaced.
#include <cstdint>
#include <optional>
#include <string>

#include "common/file_owner.h"

namespace bw {

// "IMG_4711.JPG" -> "IMG_4711 (2).JPG" for attempt 2; the name itself for 1.
std::string NumberedName(const std::string& name, int attempt);

// Moves the file at `relativePath` (below outputFolder, which ends with '/')
// to "<the file's folder>/<folder>/<name>" — `folder` holds sanitised
// components joined by '/', `name` one sanitised component — taking
// "<stem> (2)<ext>" and so on when the name is taken, and sets its
// modification time to `modified` (seconds since 1970) unless that is
// kUnknownTime. Returns the new relative path; the old one when a link or a
// file stands where a folder should be. Throws EOutputFailed when the output
// disk refuses (full, read-only, ...). New folders go to `owner`.
std::string MoveToOriginalName(const std::string& outputFolder, const std::string& relativePath,
                               const std::string& folder, const std::string& name,
                               int64_t modified, const std::optional<TFileOwner>& owner = {});

}  // namespace bw
