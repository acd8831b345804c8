#pragma once
// The English status texts the program shows while it runs, by where they
// appear. The window sizes its results block from their translations.
#include <string_view>

namespace bw {

// Shown after "Status:" in the results block (between two spaces) and in the
// status bar.
inline constexpr std::string_view kRunStatusTexts[] = {
    "No internet connection!",
    "Restarting",
    "Updating",
    "Recovery failed",
    "Recovery completed",
    "Recovering...",
    "Operation aborted.",
    "Aborting recovery operation...",
};

// Shown in the status bar only.
inline constexpr std::string_view kStatusBarOnlyTexts[] = {"Update completed", "Update failed"};

// Shown after "Time remaining:" until there is a first estimate.
inline constexpr std::string_view kEstimatingText = "Estimating...";

}  // namespace bw
