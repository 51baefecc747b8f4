// Text built in a fixed buffer, without allocation or formatting calls: the
// proxy formats a record per port access, and its messages at start, when
// the process has hardly begun.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kov::trace_proxy {

// Holds at most N - 1 characters and a terminating zero; more are dropped.
template <std::size_t N> class Text {
  public:
    constexpr Text() = default;

    Text &Put(const char *piece) {
        while (piece != nullptr && *piece != '\0') {
            Put(*piece++);
        }
        return *this;
    }
    Text &Put(const char *piece, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            Put(piece[i]);
        }
        return *this;
    }
    Text &Put(char c) {
        if (size_ + 1 < N) {
            text_[size_++] = c;
            text_[size_] = '\0';
        }
        return *this;
    }
    Text &Number(uint64_t value) {
        char digits[20];
        std::size_t n = 0;
        // 32-bit divisions once the value fits: a 64-bit one is a library
        // call on i686.
        while (value > UINT32_MAX) {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        auto small = static_cast<uint32_t>(value);
        do {
            digits[n++] = static_cast<char>('0' + small % 10);
            small /= 10;
        } while (small != 0);
        while (n > 0) {
            Put(digits[--n]);
        }
        return *this;
    }
    Text &Signed(int32_t value) {
        if (value < 0) {
            Put('-');
        }
        return Number(value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value));
    }
    // 0x and upper-case hex digits, at least digits of them.
    Text &Hex(uint32_t value, unsigned digits) {
        static constexpr char HEX[] = "0123456789ABCDEF";
        unsigned n = 8;
        while (n > digits && ((value >> ((n - 1) * 4)) & 0xFu) == 0) {
            --n;
        }
        Put("0x");
        while (n > 0) {
            --n;
            Put(HEX[(value >> (n * 4)) & 0xFu]);
        }
        return *this;
    }

    const char *CStr() const { return text_; }
    std::size_t Size() const { return size_; }
    void Clear() {
        size_ = 0;
        text_[0] = '\0';
    }

  private:
    char text_[N] = {};
    std::size_t size_ = 0;
};

} // namespace kov::trace_proxy
