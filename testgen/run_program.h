#pragma once
// Runs a helper program (mkfs.fat, mtools) with posix_spawn: the arguments go
// over one by one, never through a shell.

#include <string>
#include <vector>

namespace bw::testgen {

// Finds argv[0] on PATH and in /usr/sbin and /sbin (where mkfs.fat lives for
// users without them on PATH), runs it with MTOOLS_SKIP_CHECK=1 added to the
// environment (and `extraEnvironment`, "NAME=value" each), and returns what it wrote to stdout and
// stderr. Throws std::runtime_error naming the program and quoting its output when it cannot be
// started or exits with a status other than 0.
std::string RunProgram(const std::vector<std::string>& argv,
                       const std::vector<std::string>& extraEnvironment = {});

// Whether RunProgram would find the program.
bool HaveProgram(const std::string& name);

}  // namespace bw::testgen
