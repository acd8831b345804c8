// brindlewick-cli: the drive list and the recovery from a terminal.
#include <unistd.h>

#include <iostream>

#include "cli/cli_main.h"
#include "cli/interrupt.h"
#include "platform/posix_shell.h"
#include "platform/system_volume_opener.h"

int main(int argc, char** argv) {
  // Installed first, so a signal at any later point ends the program with 128 + its number.
  bw::InstallInterruptHandler();
  bw::TSystemVolumeOpener volumes;
  bw::TSystemdPower power;
  // Whether stderr is a terminal picks the in-place bar or plain lines. Drive discovery starts
  // empty, and UseSystemHooks fills it.
  bw::TCliEnvironment environment{std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1,
                                  {},        volumes,   power};
  bw::UseSystemHooks(environment);
  try {
    return bw::RunCli(std::vector<std::string>(argv, argv + argc), environment);
  } catch (const std::exception& e) {
    std::cerr << "brindlewick-cli: " << e.what() << '\n';
    return 1;
  }
}
