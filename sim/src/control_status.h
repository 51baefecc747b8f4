// Results of the control API's int functions, and its way of handing text
// back.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace ulvex::sim {
inline constexpr int CONTROL_OK = 0;
inline constexpr int CONTROL_BAD_ARGUMENT = -1;

// As snprintf does: at most size - 1 characters and a NUL into buffer
// (nothing when it is null or size is 0); the length of the whole text.
inline std::size_t CopyText(std::string_view text, char *buffer, std::size_t size) {
    if (buffer != nullptr && size > 0) {
        const std::size_t kept = text.size() < size ? text.size() : size - 1;
        std::memcpy(buffer, text.data(), kept);
        buffer[kept] = '\0';
    }
    return text.size();
}
} // namespace ulvex::sim
