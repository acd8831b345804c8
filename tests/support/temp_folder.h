#pragma once
// The tests' temporary folder is the generators' own.
#include "testgen/temp_folder.h"

namespace bw::test {

using testgen::TTempFolder;
using testgen::WriteFile;

}  // namespace bw::test
