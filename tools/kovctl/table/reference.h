// kovctl's bash completion and manual page, written from the same command
// tables as --help (the build generates both with kovctl itself).
#pragma once

#include <ostream>

namespace kovctl {

void PrintBashCompletion(std::ostream &out);
void PrintManPage(std::ostream &out);

} // namespace kovctl
