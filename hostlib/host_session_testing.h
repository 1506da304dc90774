#pragma once
// Test hooks of the host-session helpers.

#include <functional>

namespace hostlib::testing {

// Replaces the sleeps of the helpers (nullptr: sleep for real).
void SetSleep(std::function<void(unsigned long ms)> sleep);

} // namespace hostlib::testing
