// Appending a text line to memory that may be read at any moment while it
// is written: a shared mapping of a file, whose pages the system keeps and
// writes out when the writing process is killed in the middle of a line.
//
// The line goes into space that reads as zero, its first byte last: until
// that byte is stored the line begins with a zero byte, so everything before
// the first zero byte is whole lines, whenever the writer stops. The other
// bytes may be stored in any order (a library memcpy stores the end of a
// short copy first); the release fence keeps all of them before the first
// byte, for the compiler and for a reader on another processor.
//
// Self-contained, for any writer of such a file: StoreWhole copies a line
// in; a writer that formats in place uses StoreFirst.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>

namespace ulvex::line {

// A line formatted in place: dest[0] still reads as zero and the line's
// other bytes are stored from dest[1] on; stores its first byte, last.
inline void StoreFirst(char *dest, char first) noexcept {
    std::atomic_thread_fence(std::memory_order_release);
    std::atomic_ref<char>(*dest).store(first, std::memory_order_relaxed);
}

// dest: size bytes that read as zero. line: size bytes, none of them zero
// (one or more text lines, each with its '\n'), size at least 1.
inline void StoreWhole(char *dest, const char *line, std::size_t size) noexcept {
    std::memcpy(dest + 1, line + 1, size - 1);
    StoreFirst(dest, line[0]);
}

} // namespace ulvex::line
