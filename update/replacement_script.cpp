/*
 * Builds the text of the two replacement scripts. PlanForAll turns manifest entries into the
 * rename and start lists that UpdaterShText writes as POSIX shell, while UpdaterBatText writes the
 * Windows batch file straight from the entries. Every name in the shell text goes through
 * ShellQuoted.
 */
#include "update/replacement_script.h"

#include <stdexcept>

#include "common/cp1252.h"
#include "update/update_names.h"

namespace bw {
namespace {

// A word for the shell that it takes as it stands.
std::string ShellQuoted(const std::string& text) {
  // Inside single quotes the shell takes every character literally; a quote inside is written as
  // close, escaped quote, reopen, so it's becomes 'it'\''s'.
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

}  // namespace

TScriptPlan PlanForAll(const std::vector<TUpdateEntry>& entries) {
  TScriptPlan plan;
  for (const TUpdateEntry& entry : entries) {
    plan.replace.push_back(entry.localName);
    if (entry.run) plan.start.push_back(entry.localName);
  }
  return plan;
}

std::string UpdaterShText(const TScriptPlan& plan) {
  const std::string self = ShellQuoted(kScriptFileName);
  std::string text =
      "#!/bin/sh\n"
      "# Puts the new copies of an update in place once the program has ended.\n"
      "# No file of the folder may stand in for a command.\n"
      "PATH=/usr/bin:/bin\n"
      "export PATH\n"
      "cd -- \"$(dirname -- \"$0\")\" || exit 1\n"
      "# Only the program holds the other end of fd 3: end-of-file once it is gone.\n"
      "while read -r line; do :; done <&3\n"
      "exec 3<&-\n"
      "# A copy that cannot be put in place: the rest stays for the program's\n"
      "# next start, which finishes the update or says why it cannot.\n"
      "failed() {\n"
      "  exec 4<&-\n";
  // Without a restart name, the failure handler only lets go of the lock and exits.
  if (!plan.restartOnFailure.empty())
    text += "  setsid -f -- " + ShellQuoted("./" + plan.restartOnFailure) +
            " </dev/null >/dev/null 2>&1\n";
  text +=
      "  exit 1\n"
      "}\n";
  // Each rename ends the script at its first failure, so the later copies stay for the next start.
  for (const std::string& name : plan.replace) {
    text += "mv -f -T -- " + ShellQuoted(name + kNewCopySuffix) + " " + ShellQuoted(name) +
            " || failed\n";
  }
  // The manifest and its signature go only after every rename succeeded, so a stop before this
  // point leaves them for SettlePendingUpdate.
  text += "rm -f -- " + ShellQuoted(kManifestFileName) + " " +
          ShellQuoted(kManifestSignatureFileName) + "\n";
  text += "rm -f -- " + self +
          "\n"
          "# A program started below may run an update of its own: the lock goes first.\n"
          "exec 4<&-\n";
  for (const std::string& name : plan.start)
    text += "setsid -f -- " + ShellQuoted("./" + name) + " </dev/null >/dev/null 2>&1\n";
  return text;
}

std::string UpdaterBatText(const std::string& folder, const std::vector<TUpdateEntry>& entries) {
  std::string lines;
  std::string startLines;
  for (const TUpdateEntry& entry : entries) {
    const std::string path = folder + entry.localName;
    // The label lets the retry line loop back: while the file still exists after del, the script
    // jumps to the label and deletes again.
    lines += ":" + entry.section + "\r\n";
    lines += "del \"" + path + "\"\r\n";
    lines += "if exist \"" + path + "\" goto " + entry.section + "\r\n";
    lines += "ren \"" + path + kNewCopySuffix + "\" \"" + entry.localName + "\"\r\n";
    // Start lines are gathered separately and written after every rename.
    if (entry.run) startLines += "start \"\" /D \"" + folder + "\" \"" + path + "\"\r\n";
  }
  lines += startLines;
  lines += "del \"" + folder + "updater.bat\"\r\n";
  const std::string bytes = Utf8ToCp1252(lines);
  // A '?' put in for a missing character would make the script act on another path.
  if (Cp1252ToUtf8(bytes) != lines)
    throw std::invalid_argument(
        "the folder or a file name holds a character the script can't hold");
  return bytes;
}

}  // namespace bw
