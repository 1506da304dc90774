#include "standins/tavterm/relay_request.h"
#include "standins/tavterm/servers.h"

namespace tavterm {

platform::Rc RelayServer::Start() {
    platform::Rc rc =
        platform::SharedMemory::Create(relay::SharedName1, relay::kHllInfoSize, block_);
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
        return rc;
    }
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
    alive_.Clear();
    alive_.Close();
    request_.Close();
    answer_.Close();
    block_.Close();
}

void RelayServer::Serve() {
    auto* block = static_cast<unsigned char*>(block_.data());
    for (;;) {
        request_.Wait(platform::kWaitForever);
        request_.Reset();
        if (stopping_) {
            return;
        }
        AnswerRelayRequest(host_, kRelayClient, block);
        answer_.Post();
    }
}

} // namespace tavterm
