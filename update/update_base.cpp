/*
 * Reads the update server's base address from settings, falls back to the default, and makes it
 * end with a slash.
 */
#include "update/update_base.h"

#include "settings/mem_ini_file.h"

namespace bw {

std::string UpdateBaseFromSettings(const TMemIniFile& settings) {
  std::string base = settings.ReadString("update", "UpdateBase", "");
  if (base.empty()) base = kDefaultUpdateBase;
  if (base.back() != '/') base += '/';
  return base;
}

}  // namespace bw
