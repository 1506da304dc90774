// The results of HLLAPI calls with parameters out of range are the same
// through RELAYH32 and through the communications package's library.

#include "platform/module.h"
#include "standins/hostsim/hostsim.h"
#include "standins/tavterm/servers.h"
#include "standins/tavterm/wire.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using Entry = std::uint16_t(std::uint16_t*, char*, std::int16_t*, std::int16_t*);

constexpr std::int16_t kOk = 0;
constexpr std::int16_t kBadLength = 2;
constexpr std::int16_t kBadPosition = 7;
// Offset from 0 of the input field in the screen text: 21 full rows of 80, so 1680, the start of
// the 22nd row.
constexpr int kInputField = 21 * 80;

// Runs each test once per library name, with both servers in front of one host in this process.
// The host's own screen can so be compared with what comes back through the library.
class HllapiResultsTest : public ::testing::TestWithParam<const char*> {
protected:
    // XDG_RUNTIME_DIR must be set. Both servers run before the library is loaded and the session
    // connected, because either library may be the one under test.
    void SetUp() override {
        const std::string root = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/results";
        std::filesystem::remove_all(root);
        hostsim::HostConfig config;
        config.diskDirectory = root + "/disk";
        config.foraDirectory = root + "/fora";
        host = std::make_unique<hostsim::Host>(config);
        relayServer = std::make_unique<tavterm::RelayServer>(*host);
        ASSERT_EQ(relayServer->Start(), platform::kOk);
        socketServer = std::make_unique<tavterm::SocketServer>(*host);
        std::string error;
        ASSERT_TRUE(socketServer->Start(tavterm::SocketPath(), error)) << error;
        void* address = nullptr;
        ASSERT_EQ(platform::LoadModuleEntry(GetParam(), "HLLAPI", library, address), platform::kOk);
        hllapi = reinterpret_cast<Entry*>(address);
        std::int16_t length = 1;
        ASSERT_EQ(Call(1, "A", length, 0), kOk);
    }
    // The session is disconnected while the servers still answer. They hold a reference to the
    // host, so they go before it.
    void TearDown() override {
        std::int16_t length = 0;
        Call(2, "", length, 0);
        socketServer.reset();
        relayServer.reset();
        host.reset();
    }

    // The buffer is filled with '~' first, so bytes the call did not write can be told from copied
    // ones. `rc` goes in as the start position for function 8 and comes back as the result;
    // `length` is updated in place. The text gets no terminator and must fit in `data`.
    std::int16_t Call(std::uint16_t function, const std::string& text, std::int16_t& length,
                      std::int16_t rc) {
        std::memset(data, '~', sizeof data);
        std::memcpy(data, text.data(), text.size());
        hllapi(&function, data, &length, &rc);
        return rc;
    }

    std::unique_ptr<hostsim::Host> host;
    std::unique_ptr<tavterm::RelayServer> relayServer;
    std::unique_ptr<tavterm::SocketServer> socketServer;
    platform::Module library;
    Entry* hllapi = nullptr;
    char data[3840];
};

TEST_P(HllapiResultsTest, CopyPresentationSpaceRefusesAPositionOutsideTheScreenAndABadLength) {
    struct Case {
        std::int16_t start;
        std::int16_t length;
        std::int16_t rc;
    };
    const Case cases[] = {
        {0, 10, kBadPosition}, {-5, 10, kBadPosition},  {1921, 1, kBadPosition},
        {1920, 1, kOk},        {1, 1920, kOk},          {1, 0, kBadLength},
        {1, -1, kBadLength},   {1, -32768, kBadLength}, {1901, 100, kOk},
    };
    const std::string screen = host->Screen('A');
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " length " << c.length);
        std::int16_t length = c.length;
        EXPECT_EQ(Call(8, "", length, c.start), c.rc);
        // The length comes back as it was given, even when fewer characters were copied.
        EXPECT_EQ(length, c.length);
        if (c.rc == kOk) {
            // Positions count from 1 and the copy stops at the end of the screen: start 1901 with
            // length 100 leaves 1920 - 1900 = 20 characters, and the result is still kOk.
            const std::size_t n = std::min<std::size_t>(c.length, 1920 - (c.start - 1));
            EXPECT_EQ(std::string(data, n), screen.substr(c.start - 1, n));
        } else {
            // A refused call leaves the caller's buffer untouched.
            EXPECT_EQ(std::string(data, 1920), std::string(1920, '~'));
        }
    }
}

TEST_P(HllapiResultsTest, SendKeyTakesOneTo255Keystrokes) {
    struct Case {
        std::int16_t length;
        std::int16_t rc;
    };
    const Case cases[] = {
        {255, kOk}, {256, kBadLength}, {32767, kBadLength}, {0, kBadLength}, {-1, kBadLength}};
    // Longer lengths claim more than this text, and 32767 more than the whole buffer, so they have
    // to be refused by the length alone.
    const std::string keys(255, 'k');
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length);
        std::int16_t length = 1;
        // Clears the screen so that keys typed in the case before do not count in this one.
        ASSERT_EQ(Call(3, "@C", length = 2, 0), kOk);
        length = c.length;
        EXPECT_EQ(Call(3, keys, length, 0), c.rc);
        // The input field holds 160 characters; nothing is typed when the
        // call is refused.
        const std::string typed = host->Screen('A').substr(kInputField, 160);
        // The 255 accepted keys are 95 more than the field holds, yet the call returns kOk and the
        // field is full.
        EXPECT_EQ(typed, std::string(160, c.rc == kOk ? 'k' : ' '));
    }
}

INSTANTIATE_TEST_SUITE_P(BothLibraries, HllapiResultsTest,
                         ::testing::Values("RELAYH32", "EMUHLL16"));

} // namespace
