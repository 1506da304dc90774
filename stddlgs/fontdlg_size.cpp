// Point sizes as the size list and the size entry show them: whole points,
// or points and up to four decimals; the value is fixed point 16.16.  No
// window code, so the unit tests and fuzz_fontsize use it alone.

#include "stddlgs/fontdlg_size.h"

namespace stddlgs {

namespace {

constexpr std::int32_t kFixedOne = 65536;
constexpr int kMaxFractionDigits = 4;
constexpr int kMaxWholeDigits = 4;
constexpr std::int64_t kFractionScale = 10000; // four decimals

} // namespace

bool ParseSize(const char* text, std::int32_t& size) {
    std::int64_t whole = 0;
    int wholeDigits = 0;
    std::size_t i = 0;
    for (; text[i] >= '0' && text[i] <= '9'; ++i) {
        if (++wholeDigits > kMaxWholeDigits)
            return false;
        whole = whole * 10 + (text[i] - '0');
    }
    std::int64_t fraction = 0;
    std::int64_t scale = 1;
    if (text[i] == '.') {
        for (++i; text[i] >= '0' && text[i] <= '9'; ++i) {
            if (scale < kFractionScale) {
                fraction = fraction * 10 + (text[i] - '0');
                scale *= 10;
            }
        }
    }
    if (text[i] != '\0' || (wholeDigits == 0 && scale == 1))
        return false;
    size = static_cast<std::int32_t>(whole * kFixedOne + fraction * kFixedOne / scale);
    return true;
}

std::string SizeText(std::int32_t size) {
    if (size < 0)
        size = 0; // no size is negative; a caller's record may say so
    const std::int32_t whole = size / kFixedOne;
    std::int64_t fraction = size % kFixedOne;
    std::string text = std::to_string(whole);
    if (fraction == 0)
        return text;
    std::string digits;
    for (int i = 0; i < kMaxFractionDigits; ++i) {
        fraction *= 10;
        digits += static_cast<char>('0' + fraction / kFixedOne);
        fraction %= kFixedOne;
    }
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    return digits.empty() ? text : text + "." + digits;
}

} // namespace stddlgs
