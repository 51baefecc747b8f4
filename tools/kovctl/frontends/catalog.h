// kovctl's command groups in the order --help lists them.
#pragma once

#include <span>

#include "table/command.h"

namespace kovctl {

std::span<const Group> Groups();

} // namespace kovctl
