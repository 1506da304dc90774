#pragma once
// The terminal stand-in's window: one page per session showing its screen.

#include "standins/hostsim/hostsim.h"

#include <csignal>
#include <string>

namespace tavterm {

// Runs the window until it is closed or one of `stopSignals` arrives
// (they are blocked in every thread).  Returns the exit code.
// With a screenshot path, the window is written there as a PNG when it ends.
int RunScreenWindow(int argc, char** argv, hostsim::Host& host, sigset_t stopSignals,
                    const std::string& screenshot);

} // namespace tavterm
