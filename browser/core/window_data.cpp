/*
 * Gives the return stack kRefStackGrowth zeroed entries, matching RefStackSize's initial value.
 */
#include "browser/core/window_data.h"

namespace browser {

BrowserWindowData::BrowserWindowData() : RefStack(kRefStackGrowth) {}

BrowserWindowData::~BrowserWindowData() = default;

} // namespace browser
