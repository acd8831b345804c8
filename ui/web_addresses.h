#pragma once
// The makers' pages that the window and the donation dialog open.
namespace bw {

inline constexpr char kWebsiteAddress[] = "https://brindlewick.example/";
inline constexpr char kDonationAddress[] = "https://brindlewick.example/donate";

}  // namespace bw
