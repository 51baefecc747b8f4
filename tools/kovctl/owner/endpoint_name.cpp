/*
 * Folds a text byte by byte into 64 bits and prints them at a fixed width.
 */
#include <cstdio>

#include "endpoint.h"

namespace kovctl::owner {

std::string HashName(const std::string &text) {
    uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
        // Without the cast, a signed char above 0x7f would sign-extend into the upper bits.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    char name[17];
    (void)std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return name;
}

} // namespace kovctl::owner
