// kovctl serve: the test panel in the browser, served by this process, the
// one that owns the drivers' tables.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "../command.h"

namespace kovctl::serve {

int RunServe(Context &context, const std::vector<std::string> &operands);
void PrintServeHelp(std::ostream &out);

} // namespace kovctl::serve
