#pragma once
// Point sizes of the font dialog: text to 16.16 fixed point and back.

#include <cstdint>
#include <string>

namespace stddlgs {

// "10.5" -> 10.5 in 16.16: at most four digits before the point, digits
// after it beyond the fourth are ignored.  False for text that is no size.
bool ParseSize(const char* text, std::int32_t& size);
// 16.16 -> "10", "10.5", "10.25" (at most four decimals, no trailing zeros).
std::string SizeText(std::int32_t size);

} // namespace stddlgs
