#include "standins/tavterm/relay_callers.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

namespace tavterm {
namespace {

// Field 22 of /proc/<pid>/stat, the start time in clock ticks since boot;
// 0 when there is no such process or it has ended (a zombie).
std::uint64_t StartTime(std::uint32_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) {
        return 0;
    }
    // The command name in parentheses may hold blanks; the fields after it
    // begin with the state (field 3).
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(line.substr(close + 1));
    std::string state;
    fields >> state;
    if (state == "Z" || state == "X") {
        return 0;
    }
    std::string skipped;
    for (int field = 4; field < 22; ++field) {
        fields >> skipped;
    }
    std::uint64_t startTime = 0;
    fields >> startTime;
    return fields ? startTime : 0;
}

bool StillRuns(std::uint32_t pid, std::uint64_t startTime) {
    if (startTime == 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)) {
        return false;
    }
    return StartTime(pid) == startTime;
}

} // namespace

hostsim::ClientId RelayCallers::ClientOf(std::uint32_t pid, std::uint64_t stamp,
                                         std::vector<hostsim::ClientId>& ended) {
    if (pid == 0) {
        return kRelayClient;
    }
    std::lock_guard<std::mutex> guard(lock_);
    for (const Caller& caller : callers_) {
        if (caller.pid == pid && caller.stamp == stamp) {
            return caller.client;
        }
    }
    // A new caller: those that ended are forgotten first.
    std::erase_if(callers_, [&](const Caller& caller) {
        if (StillRuns(caller.pid, caller.startTime)) {
            return false;
        }
        ended.push_back(caller.client);
        return true;
    });
    callers_.push_back({pid, stamp, StartTime(pid), next_++});
    return callers_.back().client;
}

bool RelayCallers::HasEnded(hostsim::ClientId client) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = std::find_if(callers_.begin(), callers_.end(),
                                    [&](const Caller& caller) { return caller.client == client; });
    if (found == callers_.end() || StillRuns(found->pid, found->startTime)) {
        return false;
    }
    callers_.erase(found);
    return true;
}

} // namespace tavterm
