/*
 * Tests that the opener runs the given program directly, with the folder or address as a single
 * argument. RecordingOpener writes a shell script into the test's folder that records each
 * argument it receives on its own line. The test then hands that script to TXdgShell as the
 * opener. WaitForFile polls until the script's output file appears, because the opener may finish
 * after the call has returned.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/posix_shell.h"
#include "support/temp_folder.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

// A stand-in for the opener that writes down the arguments it was given.
std::string RecordingOpener(const test::TTempFolder& dir) {
  const std::string script = dir / "opener";
  // The script writes to a .tmp file and renames it only at the end, so the .args file appears
  // complete; WaitForFile checks only that the file exists and would otherwise read a half-written
  // file.
  test::WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\n"
                          "mv \"$0.args.tmp\" \"$0.args\"\n");
  // owner_all includes the execute bit, which the opener needs to run the script.
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

std::string WaitForFile(const std::string& path) {
  // Polls at most 250 times with 20 ms between tries, about 5 seconds in all; if the file never
  // appears, the read yields empty text and the caller's comparison fails.
  for (int i = 0; i < 250 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(XdgShell, PassesThePathAsOneArgumentWithoutAShell) {
  test::TTempFolder dir;
  const std::string opener = RecordingOpener(dir);
  // The name holds quotes, a command substitution, backticks and a glob; if any shell expanded it,
  // touch would create "hacked" in the working directory, which the last check looks for.
  const std::string folder = dir / "Fotos 'alt' $(touch hacked); `x` *";
  TXdgShell(opener).OpenFolder(folder);
  // Exactly one line with the whole name shows it reached the opener as one argument, unsplit and
  // unexpanded.
  EXPECT_EQ(WaitForFile(opener + ".args"), folder + "\n");
  EXPECT_FALSE(fs::exists("hacked"));
}

TEST(XdgShell, RelativePathsCannotPassForOptions) {
  // The relative path "--help" comes back joined to the current directory, so it starts with '/'
  // and the opener cannot take it for an option.
  const std::vector<std::string> argv = OpenFolderArguments("xdg-open", "--help");
  ASSERT_EQ(argv.size(), 2u);
  EXPECT_EQ(argv[0], "xdg-open");
  EXPECT_EQ(argv[1], (fs::current_path() / "--help").string());
}

TEST(XdgShell, PassesAnAddressUnchanged) {
  test::TTempFolder dir;
  const std::string opener = RecordingOpener(dir);
  TXdgShell(opener).OpenAddress("https://brindlewick.example/donate?a=1&b=$(x)");
  EXPECT_EQ(WaitForFile(opener + ".args"), "https://brindlewick.example/donate?a=1&b=$(x)\n");
}

TEST(XdgShell, AMissingOpenerIsIgnored) {
  // Passes if OpenFolder returns without throwing or ending the process when the opener cannot be
  // run.
  TXdgShell("/nonexistent/xdg-open").OpenFolder("/tmp");
  SUCCEED();
}

}  // namespace
}  // namespace bw
