// Feeds arbitrary text to the font dialog's size reading, as a typed size or
// a word of a caller's size list would come, and checks that every size it
// reads shows as text that reads back to the same size (to the 1/10000
// point the text keeps).
#include "stddlgs/fontdlg_size.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr std::size_t kMaxInput = 64;
constexpr std::int64_t kFixedOne = 65536;
constexpr std::int64_t kTextStep = kFixedOne / 10000 + 1;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::int32_t value = 0;
    if (!stddlgs::ParseSize(text.c_str(), value))
        return 0;
    if (value < 0)
        __builtin_trap();
    const std::string shown = stddlgs::SizeText(value);
    std::int32_t again = 0;
    if (!stddlgs::ParseSize(shown.c_str(), again))
        __builtin_trap();
    const std::int64_t difference = std::int64_t{value} - again;
    if (difference < 0 || difference > kTextStep)
        __builtin_trap();
    return 0;
}
