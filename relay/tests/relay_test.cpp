// The relay entry against a terminal that runs on a thread of the test.

#include "platform/ipc.h"
#include "relay/call_lock.h"
#include "relay/hllinfo.h"
#include "relay/relayh32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Entry = std::uint16_t(std::uint16_t*, char*, std::int16_t*, std::int16_t*);

std::uint16_t CallHllapi32(std::uint16_t* f, char* d, std::int16_t* l, std::int16_t* r) {
    return static_cast<std::uint16_t>(HLLAPI32(f, d, l, r));
}

struct NamedEntry {
    const char* name;
    Entry* entry;
};
const std::array<NamedEntry, 4> kEntries{
    {{"HLLAPI", HLLAPI}, {"HLLC", HLLC}, {"CLIM", CLIM}, {"HLLAPI32", CallHllapi32}}};

// What the terminal saw of one request.
struct Seen {
    std::uint16_t apifunc = 0;
    std::int16_t apilen = 0;
    std::int16_t apiret = 0;
    std::vector<unsigned char> buffer; // the whole 65 535 bytes
};

// A terminal program on a thread: owns the objects, answers each request
// through `answer`.  It serves from the start unless told to wait for
// Serve().
class FakeTerminal {
public:
    using Answer = std::function<void(relay::HllInfoView&)>;
    enum class Answers { Given, Withheld };
    enum class Start { Now, Later };

    explicit FakeTerminal(Answer answer, Answers answers = Answers::Given, Start start = Start::Now)
        : answer_(std::move(answer)), answerRequests_(answers == Answers::Given) {
        EXPECT_EQ(platform::SharedMemory::Create(relay::kCallLockName, sizeof(relay::CallLock),
                                                 lockBlock_),
                  platform::kOk);
        relay::InitCallLock(lock());
        EXPECT_EQ(platform::SharedMemory::Create(relay::SharedName1, relay::kHllInfoSize, block_),
                  platform::kOk);
        EXPECT_EQ(platform::EventSemaphore::Create(relay::SemName1, false, request_),
                  platform::kOk);
        EXPECT_EQ(platform::EventSemaphore::Create(relay::SemName2, false, answerSem_),
                  platform::kOk);
        EXPECT_EQ(platform::SystemSemaphore::Create(relay::kTerminalAliveName, alive_),
                  platform::kOk);
        alive_.Set();
        if (start == Start::Now) {
            Serve();
        }
    }
    ~FakeTerminal() { stop(); }

    void Serve() {
        thread_ = std::thread([this] { serve(); });
    }
    relay::CallLock* lock() { return static_cast<relay::CallLock*>(lockBlock_.data()); }
    relay::HllInfoView block() { return {static_cast<unsigned char*>(block_.data())}; }
    platform::EventSemaphore& requestSemaphore() { return request_; }
    platform::EventSemaphore& answerSemaphore() { return answerSem_; }

    // Ends the terminal: its objects go away, as when the program ends.
    void stop() {
        if (!thread_.joinable()) {
            return;
        }
        stopping_ = true;
        request_.Post();
        thread_.join();
        alive_.Clear();
        alive_.Close();
        request_.Close();
        answerSem_.Close();
        block_.Close();
        lockBlock_.Close();
    }

    std::vector<Seen> seen() {
        std::lock_guard<std::mutex> guard(lock_);
        return seen_;
    }
    std::atomic<int> requests{0};
    // Requests still to be answered; -1: all of them.
    std::atomic<int> answersLeft{-1};
    // How far into the block its answers say they reached; 0: they do not say.
    std::atomic<std::uint16_t> answerExtent{relay::kExtentNotSaid};

private:
    void serve() {
        for (;;) {
            request_.Wait(platform::kWaitForever);
            request_.Reset();
            if (stopping_) {
                return;
            }
            if (!relay::TakeRequest(*lock())) {
                continue;
            }
            relay::HllInfoView view{static_cast<unsigned char*>(block_.data())};
            Seen s{view.apifunc(), view.apilen(), view.apiret(),
                   std::vector<unsigned char>(view.buffer(), view.buffer() + relay::kBufferSize)};
            {
                std::lock_guard<std::mutex> guard(lock_);
                seen_.push_back(std::move(s));
            }
            ++requests;
            if (!answerRequests_ || answersLeft == 0) {
                continue;
            }
            if (answersLeft > 0) {
                --answersLeft;
            }
            answer_(view);
            if (answerExtent == relay::kExtentNotSaid) {
                relay::AnswerWritten(*lock());
            } else {
                relay::AnswerWrittenWithin(*lock(), answerExtent);
            }
            answerSem_.Post();
        }
    }

    Answer answer_;
    bool answerRequests_;
    platform::SharedMemory lockBlock_;
    platform::SharedMemory block_;
    platform::EventSemaphore request_;
    platform::EventSemaphore answerSem_;
    platform::SystemSemaphore alive_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::mutex lock_;
    std::vector<Seen> seen_;
};

std::vector<char> Pattern(std::size_t size) {
    std::vector<char> data(size);
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>('A' + i % 23);
    }
    return data;
}

bool BlockIsZero() {
    platform::SharedMemory block;
    EXPECT_EQ(platform::SharedMemory::Open(relay::SharedName1, block), platform::kOk);
    auto* p = static_cast<const unsigned char*>(block.data());
    const auto* nonZero =
        std::find_if(p, p + relay::kHllInfoSize, [](unsigned char c) { return c != 0; });
    EXPECT_EQ(nonZero - p, static_cast<long>(relay::kHllInfoSize)) << "first byte not zero";
    return nonZero == p + relay::kHllInfoSize;
}

TEST(RelayTest, WithoutTerminalEveryEntryReturnsFiveAndLeavesDataAlone) {
    for (const auto& e : kEntries) {
        SCOPED_TRACE(e.name);
        std::vector<char> data = Pattern(relay::kDataBytes);
        const std::vector<char> before = data;
        std::uint16_t function = 8;
        std::int16_t length = 1024;
        std::int16_t rc = 1;
        EXPECT_EQ(e.entry(&function, data.data(), &length, &rc), 5);
        EXPECT_EQ(rc, 5);
        EXPECT_EQ(length, 1024);
        EXPECT_EQ(function, 8);
        EXPECT_EQ(data, before);
    }
}

TEST(RelayTest, CarriesExactly1920BytesBothWaysWhateverTheLength) {
    FakeTerminal terminal([](relay::HllInfoView& v) {
        v.buffer()[0] = '#';
        v.buffer()[relay::kDataBytes - 1] = '$';
        v.buffer()[relay::kDataBytes] = '!'; // beyond what goes back
        v.setApilen(77);
        v.setApiret(3);
    });
    std::vector<char> data = Pattern(relay::kDataBytes + 100);
    const std::vector<char> before = data;
    std::uint16_t function = 3;
    std::int16_t length = 5;
    std::int16_t rc = 0;
    EXPECT_EQ(HLLAPI(&function, data.data(), &length, &rc), 0);
    EXPECT_EQ(rc, 3);
    EXPECT_EQ(length, 77);

    auto seen = terminal.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].apifunc, 3);
    EXPECT_EQ(seen[0].apilen, 5);
    EXPECT_EQ(seen[0].apiret, 0);
    // The terminal saw the caller's first 1 920 bytes and zeros after them.
    EXPECT_TRUE(
        std::equal(before.begin(), before.begin() + relay::kDataBytes, seen[0].buffer.begin()));
    EXPECT_TRUE(std::all_of(seen[0].buffer.begin() + relay::kDataBytes, seen[0].buffer.end(),
                            [](unsigned char c) { return c == 0; }));
    // Back came 1 920 bytes: the two changed ones, the rest as they went in,
    // nothing beyond.
    EXPECT_EQ(data[0], '#');
    EXPECT_EQ(data[relay::kDataBytes - 1], '$');
    EXPECT_TRUE(
        std::equal(data.begin() + 1, data.begin() + relay::kDataBytes - 1, before.begin() + 1));
    EXPECT_TRUE(std::equal(data.begin() + relay::kDataBytes, data.end(),
                           before.begin() + relay::kDataBytes));
}

TEST(RelayTest, BlockIsZeroAfterEveryCall) {
    FakeTerminal terminal([](relay::HllInfoView& v) {
        std::memset(v.buffer(), 'x', relay::kBufferSize);
        v.setApiret(-1);
        v.setApilen(-1);
    });
    std::vector<char> data = Pattern(relay::kDataBytes);
    std::uint16_t function = 10;
    std::int16_t length = 3840;
    std::int16_t rc = 0;
    HLLAPI(&function, data.data(), &length, &rc);
    EXPECT_EQ(rc, -1);
    EXPECT_TRUE(BlockIsZero());
}

// The terminal may say how far into the block its answer reached; the call
// then zeroes only that much.  Whatever it says, or when it says nothing
// after it said something, the block is zero after the call and the next
// request finds nothing of the last answer.
TEST(RelayTest, BlockIsZeroAfterEveryCallWhateverTheAnswerSaysOfItsExtent) {
    struct Step {
        const char* what;
        std::uint16_t said;  // answer extent the terminal gives
        std::size_t written; // bytes of the buffer its answer writes
    };
    const Step steps[] = {
        {"the data bytes, said", relay::kCallBytes, relay::kDataBytes},
        {"4 000 bytes of the block, said", 4000, 4000 - relay::kBufferOffset},
        {"the whole buffer, not said", relay::kExtentNotSaid, relay::kBufferSize},
        {"the data bytes, said again", relay::kCallBytes, relay::kDataBytes},
        {"the whole buffer, not said again", relay::kExtentNotSaid, relay::kBufferSize},
    };
    std::atomic<std::size_t> written{0};
    FakeTerminal terminal([&](relay::HllInfoView& v) {
        std::memset(v.buffer(), 'x', written);
        v.setApiret(4);
    });
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(step.what);
        terminal.answerExtent = step.said;
        written = step.written;
        std::vector<char> data = Pattern(relay::kDataBytes);
        std::uint16_t function = 8;
        std::int16_t length = 1920;
        std::int16_t rc = 0;
        EXPECT_EQ(HLLAPI(&function, data.data(), &length, &rc), 0);
        EXPECT_EQ(rc, 4);
        EXPECT_TRUE(BlockIsZero());
        const std::vector<Seen> seen = terminal.seen();
        ASSERT_EQ(seen.size(), i + 1);
        EXPECT_TRUE(std::all_of(seen[i].buffer.begin() + relay::kDataBytes, seen[i].buffer.end(),
                                [](unsigned char c) { return c == 0; }));
    }
}

TEST(RelayTest, FunctionNumberIsNeverWritten) {
    FakeTerminal terminal([](relay::HllInfoView& v) { v.setApifunc(999); });
    for (const auto& e : kEntries) {
        SCOPED_TRACE(e.name);
        std::vector<char> data = Pattern(relay::kDataBytes);
        std::uint16_t function = 6;
        std::int16_t length = 4;
        std::int16_t rc = 0;
        e.entry(&function, data.data(), &length, &rc);
        EXPECT_EQ(function, 6);
    }
}

TEST(RelayTest, AllFourEntriesGiveTheSameResults) {
    FakeTerminal terminal([](relay::HllInfoView& v) {
        // Answer depends on the request, so the same values give the same answer.
        v.setApiret(static_cast<std::int16_t>(v.apifunc() + v.apiret()));
        v.setApilen(static_cast<std::int16_t>(v.apilen() * 2));
        for (std::size_t i = 0; i < 10; ++i) {
            v.buffer()[i] = static_cast<unsigned char>(v.buffer()[i] + 1);
        }
    });
    std::vector<std::vector<char>> datas;
    std::vector<std::int16_t> lengths;
    std::vector<std::int16_t> rcs;
    std::vector<std::uint16_t> statuses;
    for (const auto& e : kEntries) {
        std::vector<char> data = Pattern(relay::kDataBytes);
        std::uint16_t function = 8;
        std::int16_t length = 1024;
        std::int16_t rc = 1;
        statuses.push_back(e.entry(&function, data.data(), &length, &rc));
        datas.push_back(data);
        lengths.push_back(length);
        rcs.push_back(rc);
    }
    for (std::size_t i = 1; i < kEntries.size(); ++i) {
        SCOPED_TRACE(kEntries[i].name);
        EXPECT_EQ(datas[i], datas[0]);
        EXPECT_EQ(lengths[i], 2048);
        EXPECT_EQ(rcs[i], 9);
        EXPECT_EQ(statuses[i], statuses[0]);
    }
    EXPECT_EQ(terminal.requests.load(), 4);
}

TEST(RelayTest, TerminalStartedAfterAFailedCallIsFoundByTheNextCall) {
    std::vector<char> data = Pattern(relay::kDataBytes);
    std::uint16_t function = 2;
    std::int16_t length = 0;
    std::int16_t rc = 0;
    HLLAPI(&function, data.data(), &length, &rc);
    EXPECT_EQ(rc, 5);
    {
        FakeTerminal terminal([](relay::HllInfoView& v) { v.setApiret(1); });
        HLLAPI(&function, data.data(), &length, &rc);
        EXPECT_EQ(rc, 1);
    }
    HLLAPI(&function, data.data(), &length, &rc);
    EXPECT_EQ(rc, 5);
}

TEST(RelayTest, ARequestTakenByATerminalThatThenEndsIsNotHandedToTheNextOne) {
    auto first = std::make_unique<FakeTerminal>([](relay::HllInfoView& v) { v.setApiret(1); });
    first->answersLeft = 1;
    std::vector<char> data = Pattern(relay::kDataBytes);
    std::uint16_t function = 2;
    std::int16_t length = 0;
    std::int16_t rc = 0;
    HLLAPI(&function, data.data(), &length, &rc);
    ASSERT_EQ(rc, 1); // the objects are kept from this call

    // The next request is taken and never answered; the terminal program
    // ends and another one starts at once.
    std::unique_ptr<FakeTerminal> second;
    std::thread replacer([&] {
        while (first->requests.load() < 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        first->stop();
        second = std::make_unique<FakeTerminal>([](relay::HllInfoView& v) { v.setApiret(2); });
    });
    EXPECT_EQ(HLLAPI(&function, data.data(), &length, &rc), 5);
    replacer.join();
    EXPECT_EQ(rc, 5);
    EXPECT_EQ(second->requests.load(), 0);

    // The call after it goes to the new terminal program.
    HLLAPI(&function, data.data(), &length, &rc);
    EXPECT_EQ(rc, 2);
    EXPECT_EQ(second->requests.load(), 1);
}

TEST(RelayTest, TerminalEndingWhileACallWaitsEndsTheCallWithFive) {
    auto terminal =
        std::make_unique<FakeTerminal>([](relay::HllInfoView&) {}, FakeTerminal::Answers::Withheld);
    std::thread stopper([&] {
        while (terminal->requests.load() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        terminal->stop();
    });
    std::vector<char> data = Pattern(relay::kDataBytes);
    const std::vector<char> before = data;
    std::uint16_t function = 91;
    std::int16_t length = 40;
    std::int16_t rc = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(HLLAPI(&function, data.data(), &length, &rc), 5);
    const auto waited = std::chrono::steady_clock::now() - start;
    stopper.join();
    EXPECT_EQ(rc, 5);
    EXPECT_EQ(length, 40);
    EXPECT_EQ(data, before);
    EXPECT_LT(waited, std::chrono::seconds(3));
}

} // namespace

namespace {

TEST(RelayTest, WithoutTheCallLockOrWithAShortBlockACallReturnsFive) {
    struct Case {
        const char* what;
        std::size_t blockBytes;
        bool callLock;
    };
    const Case cases[] = {
        {"no call lock", relay::kHllInfoSize, false},
        {"a block of 65 540 bytes", 65540, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::SharedMemory block;
        platform::SharedMemory lockBlock;
        platform::EventSemaphore request;
        platform::EventSemaphore answer;
        platform::SystemSemaphore alive;
        ASSERT_EQ(platform::SharedMemory::Create(relay::SharedName1, c.blockBytes, block),
                  platform::kOk);
        if (c.callLock) {
            ASSERT_EQ(platform::SharedMemory::Create(relay::kCallLockName, sizeof(relay::CallLock),
                                                     lockBlock),
                      platform::kOk);
            relay::InitCallLock(static_cast<relay::CallLock*>(lockBlock.data()));
        }
        ASSERT_EQ(platform::EventSemaphore::Create(relay::SemName1, false, request), platform::kOk);
        ASSERT_EQ(platform::EventSemaphore::Create(relay::SemName2, false, answer), platform::kOk);
        ASSERT_EQ(platform::SystemSemaphore::Create(relay::kTerminalAliveName, alive),
                  platform::kOk);
        alive.Set();
        std::vector<char> data = Pattern(relay::kDataBytes);
        const std::vector<char> before = data;
        std::uint16_t function = 1;
        std::int16_t length = 1;
        std::int16_t rc = 0;
        EXPECT_EQ(HLLAPI(&function, data.data(), &length, &rc), 5);
        EXPECT_EQ(rc, 5);
        EXPECT_EQ(length, 1);
        EXPECT_EQ(data, before);
        EXPECT_FALSE(request.IsPosted());
    }
}

// The lock is left to its next requester as a caller killed holding it
// leaves it: taken by a thread of a process that has ended.
void LeaveLockToADeadOwner(relay::CallLock* lock) {
    const pid_t child = fork();
    if (child == 0) {
        _exit(platform::RequestFastSafeRamSem(&lock->lock, 0) == platform::kOk ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A request or answer of a caller that died, as it stands in the block (an
// answer that reached past the data bytes).
void WriteDeadCallersCall(relay::HllInfoView block) {
    block.setApifunc(77);
    block.setApilen(1234);
    block.setApiret(4321);
    std::memset(block.buffer(), 'J', relay::kBufferSize);
}

// What the answers of a terminal look like that answers each request from
// the request alone: rc function + rc, length twice the length, the first
// ten bytes one higher.
void AnswerFromTheRequest(relay::HllInfoView& v) {
    v.setApiret(static_cast<std::int16_t>(v.apifunc() + v.apiret()));
    v.setApilen(static_cast<std::int16_t>(v.apilen() * 2));
    for (std::size_t i = 0; i < 10; ++i) {
        v.buffer()[i] = static_cast<unsigned char>(v.buffer()[i] + 1);
    }
}

bool WaitUntil(const std::function<bool()>& condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A caller killed at each point of its call leaves the lock to the next
// caller with the call lock's state where it died; the next call gets its
// own answer, the terminal carries out the dead caller's request only when
// it had taken it already, and nothing of the dead call comes back.
TEST(RelayTest, CallAfterACallerDiedAtAnyPointGetsItsOwnAnswer) {
    using relay::CallState;
    struct Case {
        const char* where;
        CallState state;
        bool requestPosted;
        bool answerPosted;
    };
    const Case cases[] = {
        {"before it wrote its request", CallState::Idle, false, false},
        {"after writing its request, before posting it", CallState::Requested, false, false},
        {"after posting its request", CallState::Requested, true, false},
        {"while the terminal carried out its request", CallState::Taken, false, false},
        {"before it woke on the answer", CallState::Answered, false, true},
        {"after it reset the answer semaphore", CallState::Answered, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        FakeTerminal terminal(AnswerFromTheRequest, FakeTerminal::Answers::Given,
                              FakeTerminal::Start::Later);
        relay::CallLock* lock = terminal.lock();
        LeaveLockToADeadOwner(lock);
        WriteDeadCallersCall(terminal.block());
        relay::StoreState(*lock, c.state);
        if (c.requestPosted) {
            terminal.requestSemaphore().Post();
        }
        if (c.answerPosted) {
            terminal.answerSemaphore().Post();
        }
        // The terminal finishes the request it was carrying out, writing
        // its answer into the block.
        std::atomic<bool> blockHeldTheDeadRequest{false};
        std::thread finishing;
        if (c.state == CallState::Taken) {
            finishing = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                blockHeldTheDeadRequest = terminal.block().apifunc() == 77;
                terminal.block().setApiret(-7);
                relay::AnswerWritten(*lock);
                terminal.answerSemaphore().Post();
            });
        }

        std::vector<char> data = Pattern(relay::kDataBytes);
        std::vector<char> expected = data;
        for (std::size_t i = 0; i < 10; ++i) {
            ++expected[i];
        }
        std::uint16_t function = 8;
        std::int16_t length = 1024;
        std::int16_t rc = 1;
        std::uint16_t status = 99;
        std::thread caller([&] { status = HLLAPI(&function, data.data(), &length, &rc); });
        // The terminal starts serving once the new request stands in the
        // block, so a request it finds there is never the dead caller's.
        ASSERT_TRUE(WaitUntil([&] {
            return relay::LoadState(*lock) == CallState::Requested &&
                   terminal.block().apifunc() == 8;
        }));
        terminal.Serve();
        caller.join();
        if (finishing.joinable()) {
            finishing.join();
            EXPECT_TRUE(blockHeldTheDeadRequest);
        }

        EXPECT_EQ(status, 0);
        EXPECT_EQ(rc, 9);
        EXPECT_EQ(length, 2048);
        EXPECT_EQ(data, expected);
        const std::vector<Seen> seen = terminal.seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].apifunc, 8);
        EXPECT_EQ(seen[0].apilen, 1024);
        EXPECT_EQ(seen[0].apiret, 1);
        EXPECT_TRUE(std::all_of(seen[0].buffer.begin() + relay::kDataBytes, seen[0].buffer.end(),
                                [](unsigned char c) { return c == 0; }));
        EXPECT_EQ(relay::LoadState(*lock), CallState::Idle);
        EXPECT_FALSE(terminal.answerSemaphore().IsPosted());
        EXPECT_TRUE(BlockIsZero());
        terminal.stop();
    }
}

} // namespace
