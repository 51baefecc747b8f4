// The simulated backplane as the input lays it out: modules in the slots,
// the platform's slot limit, and between export calls scripted register
// reads, failing channel-select read-backs and changed module inputs.
#pragma once

#include "input_reader.h"

namespace kov::fuzz {

// A fresh backplane and fresh driver tables, then the input's layout.
void StartBackplane(InputReader &in);

// One change of the backplane, as the input describes it.
void ChangeBackplane(InputReader &in);

} // namespace kov::fuzz
