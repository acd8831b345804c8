#pragma once
// What a manifest may name. A listed file's "localname" becomes a file in the
// program's folder and a word in the replacement script, so only plain names
// of a small alphabet pass; its "remotefile" must be a plain http(s) address,
// since its signature lies at the same address plus ".minisig".
#include <set>
#include <string>

namespace bw {

inline constexpr char kVersionFileName[] = "version.txt";
inline constexpr char kManifestFileName[] = "update.ini";
inline constexpr char kManifestSignatureFileName[] = "update.ini.minisig";
inline constexpr char kScriptFileName[] = "updater.sh";
inline constexpr char kWindowsScriptFileName[] = "updater.bat";
inline constexpr char kSettingsFileName[] = "settings.ini";
// The hash of the last manifest handed over to the script, beside settings.ini.
inline constexpr char kAppliedManifestFileName[] = "update.applied";
inline constexpr char kNewCopySuffix[] = ".up";
inline constexpr char kSignatureSuffix[] = ".minisig";

// Throws EUpdateFailed unless `name` is 1 to 200 of [A-Za-z0-9._-], does not
// begin with '.' or '-', is none of the updater's own files or settings.ini
// (in any letter case), does not end in ".up" or ".minisig", and is not in
// `earlier` (compared without regard to letter case). Adds it to `earlier`.
// The program's own file is a valid name: replacing it is what updates are for.
void CheckLocalName(const std::string& name, std::set<std::string>& earlier);

// Throws EUpdateFailed unless `address` begins with http:// or https:// and
// holds no query ('?') and no fragment ('#').
void CheckRemoteAddress(const std::string& address);

}  // namespace bw
