#include "relay/call_lock.h"
#include "standins/tavterm/relay_request.h"
#include "standins/tavterm/servers.h"

namespace tavterm {

platform::Rc RelayServer::Start() {
    // The call lock is ready before the objects a caller opens first exist.
    platform::Rc rc =
        platform::SharedMemory::Create(relay::kCallLockName, sizeof(relay::CallLock), lockBlock_);
    if (rc == platform::kOk) {
        relay::InitCallLock(static_cast<relay::CallLock*>(lockBlock_.data()));
        rc = platform::SharedMemory::Create(relay::SharedName1, relay::kHllInfoSize, block_);
    }
    if (rc == platform::kOk) {
        rc = platform::EventSemaphore::Create(relay::SemName1, false, request_);
    }
    if (rc == platform::kOk) {
        rc = platform::EventSemaphore::Create(relay::SemName2, false, answer_);
    }
    if (rc == platform::kOk) {
        rc = platform::SystemSemaphore::Create(relay::kTerminalAliveName, alive_);
    }
    if (rc == platform::kOk) {
        rc = alive_.Set();
    }
    if (rc != platform::kOk) {
        alive_.Close();
        answer_.Close();
        request_.Close();
        block_.Close();
        lockBlock_.Close();
        return rc;
    }
    host_.SetClientEndedCheck(
        [this](hostsim::ClientId client) { return callers_.HasEnded(client); });
    stopping_ = false;
    thread_ = std::thread([this] { Serve(); });
    return platform::kOk;
}

void RelayServer::Stop() {
    if (!thread_.joinable()) {
        return;
    }
    stopping_ = true;
    request_.Post();
    thread_.join();
    host_.SetClientEndedCheck(nullptr);
    alive_.Clear();
    alive_.Close();
    request_.Close();
    answer_.Close();
    block_.Close();
    lockBlock_.Close();
}

// A request is carried out only when it is taken from the call lock: a post
// whose request was withdrawn by a later caller, or that was served on an
// earlier post, gets no answer (relayh32.cpp tells why this is sound).
void RelayServer::Serve() {
    auto* block = static_cast<unsigned char*>(block_.data());
    relay::CallLock& lock = *static_cast<relay::CallLock*>(lockBlock_.data());
    std::vector<hostsim::ClientId> ended;
    for (;;) {
        request_.Wait(platform::kWaitForever);
        request_.Reset();
        if (stopping_) {
            return;
        }
        if (!relay::TakeRequest(lock)) {
            continue;
        }
        const hostsim::ClientId client = callers_.ClientOf(lock.callerPid, lock.callerStamp, ended);
        for (const hostsim::ClientId gone : ended) {
            host_.ClientGone(gone);
        }
        ended.clear();
        AnswerRelayRequest(host_, client, block);
        relay::AnswerWrittenWithin(lock, relay::kCallBytes);
        answer_.Post();
    }
}

} // namespace tavterm
