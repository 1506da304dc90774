#pragma once
// Internal: the code page tables behind platform/codepage.h.

#include <array>

namespace platform::codepage_tables {

inline constexpr int kUpperHalfSize = 128;
using UpperHalf = std::array<char32_t, kUpperHalfSize>;

extern const UpperHalf kUpperHalf437;
extern const UpperHalf kUpperHalf850;

} // namespace platform::codepage_tables
