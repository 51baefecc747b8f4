// Whether two paths name one file, judged as the system judges it and never
// by spelling: by the file itself (its device and file number) where it
// exists, else by the identity of its folder and its name, names compared
// as the platform compares them (without case on Windows). So "s.txt",
// "./s.txt", a link to it and, on Windows, "S.TXT" are all one file.
#pragma once

#include <string>

namespace ulvex::sim {

bool SameFile(const std::string &a, const std::string &b);

} // namespace ulvex::sim
