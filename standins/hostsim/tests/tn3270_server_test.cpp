// The TN3270 front as a terminal sees it on the wire: the negotiation, the
// first screen and who may connect.

#include "standins/hostsim/ebcdic.h"
#include "standins/hostsim/hostsim.h"
#include "standins/hostsim/tn3270_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Bounds the wait for one byte, not for a whole read: ReadBytes starts a new wait before each
// byte.
constexpr int kReadLimitMs = 30000;

int ConnectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads until `size` bytes came or the connection ended; "" after the limit.
std::string ReadBytes(int fd, std::size_t size) {
    std::string out;
    while (out.size() < size) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kReadLimitMs) <= 0) {
            break;
        }
        char c;
        // Taking one byte at a time leaves whatever follows `size` in the socket, so a later
        // ReadBytes or ReadRecord starts exactly there.
        if (::read(fd, &c, 1) != 1) {
            break;
        }
        out += c;
    }
    // A wait that runs out or a closed connection also ends here, with the bytes that came so far,
    // so callers must check the length or the content.
    return out;
}

// Reads one 3270 record (up to IAC EOR), IAC IAC undoubled.
std::string ReadRecord(int fd) {
    std::string record;
    for (;;) {
        const std::string c = ReadBytes(fd, 1);
        if (c.empty()) {
            return "";
        }
        if (static_cast<unsigned char>(c[0]) != 0xFF) {
            record += c;
            continue;
        }
        const std::string next = ReadBytes(fd, 1);
        if (next.empty()) {
            return "";
        }
        if (static_cast<unsigned char>(next[0]) == 0xEF) {
            return record;
        }
        if (static_cast<unsigned char>(next[0]) == 0xFF) {
            record += next;
        } else {
            // Skipping three-byte commands lets the test go straight to the screens: the server's
            // DO and WILL for END-OF-RECORD and BINARY come before the first one.
            ReadBytes(fd, 1); // a negotiation: its option
        }
    }
}

void Send(int fd, std::initializer_list<unsigned char> bytes) {
    const std::string out(bytes.begin(), bytes.end());
    // ASSERT_EQ needs a function that returns void, and a failure leaves Send, not the test that
    // called it.
    ASSERT_EQ(::write(fd, out.data(), out.size()), static_cast<ssize_t>(out.size()));
}

class Tn3270ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's
        // directories.
        root = fs::temp_directory_path() / ("tn3270-server-test-" + std::to_string(getpid()));
        hostsim::HostConfig config;
        config.diskDirectory = (root / "disk").string();
        config.foraDirectory = (root / "fora").string();
        host = std::make_unique<hostsim::Host>(config);
        server = std::make_unique<hostsim::Tn3270Server>(*host, 'A');
        std::string error;
        ASSERT_TRUE(server->Start(0, error)) << error;
    }
    void TearDown() override {
        // The server goes first because its threads use the host; the directory is removed once
        // neither exists.
        server.reset();
        host.reset();
        fs::remove_all(root);
    }
    fs::path root;
    std::unique_ptr<hostsim::Host> host;
    std::unique_ptr<hostsim::Tn3270Server> server;
};

TEST_F(Tn3270ServerTest, NegotiatedTerminalGetsTheSessionsScreenWithItsInputField) {
    const int fd = ConnectTo(server->port());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ReadBytes(fd, 3), std::string("\xFF\xFD\x18"));                // DO TERMINAL-TYPE
    Send(fd, {0xFF, 0xFB, 0x18});                                            // WILL TERMINAL-TYPE
    EXPECT_EQ(ReadBytes(fd, 6), std::string("\xFF\xFA\x18\x01\xFF\xF0", 6)); // SB SEND
    // The terminal type, both options in both directions and the refused one arrive in a single
    // write. The server has what it needs at DO BINARY, so the screen leaves before the DONT for
    // ECHO, which the second ReadRecord skips.
    Send(fd, {0xFF, 0xFA, 0x18, 0x00, 'I',  'B',  'M',  '-',  '3',  '2',  '7',
              '8',  '-',  '2',  0xFF, 0xF0, 0xFF, 0xFB, 0x19, 0xFF, 0xFD, 0x19,
              0xFF, 0xFB, 0x00, 0xFF, 0xFD, 0x00, 0xFF, 0xFB, 0x01}); // WILL ECHO is refused
    const std::string record = ReadRecord(fd);
    // Five bytes precede the screen: the command, its control character, the SBA order and a
    // two-byte address.
    ASSERT_GE(record.size(), 5u);
    EXPECT_EQ(static_cast<unsigned char>(record[0]), 0xF5); // Erase/Write
    EXPECT_EQ(static_cast<unsigned char>(record[2]), 0x11); // SBA 0
    // Screen positions follow the SBA one to one; the two field attributes
    // stand at 1 679 and 1 840.
    const std::string screen = record.substr(5, 1920);
    // A field attribute fills one screen position but takes two bytes in the record, so the second
    // one, at position 1840, is found a byte later, at 1841.
    EXPECT_EQ(screen.substr(1679, 2), std::string("\x1D\x40", 2));
    EXPECT_EQ(screen.substr(1841, 2), std::string("\x1D\x60", 2));
    std::string running;
    for (char c : std::string("RUNNING")) {
        running += static_cast<char>(hostsim::ToEbcdic(c));
    }
    EXPECT_NE(record.find(running), std::string::npos);
    // Enter with "QK SET MSG OFF" in the input field: the host answers.
    std::string enter = "\x7D\x5A\xF6\x11\x5A\x50";
    // So far the record holds the Enter AID, a two-byte cursor address and an SBA. The low six
    // bits of 0x5A and 0x50 are 26 and 16, and 26 * 64 + 16 = 1680, the first position after the
    // input field's attribute.
    for (char c : std::string("QK SET MSG OFF")) {
        enter += static_cast<char>(hostsim::ToEbcdic(c));
    }
    enter += "\xFF\xEF";
    ASSERT_EQ(::write(fd, enter.data(), enter.size()), static_cast<ssize_t>(enter.size()));
    // The answer to the read comes once the host has taken it.
    EXPECT_FALSE(ReadRecord(fd).empty());
    // The server enters the key before it sends its answer, so the host's screen can be examined
    // now. Offset 80 is the start of the second row.
    const std::string screenText = host->Screen('A');
    EXPECT_EQ(screenText.substr(80, 6), "Ready;");
    ::close(fd);
}

TEST_F(Tn3270ServerTest, AnotherUsersConnectionIsClosedUnanswered) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // The user must change before the socket is made, since the server looks up the owner of
        // the connecting socket.
        if (::setuid(65534) != 0) {
            ::_exit(2);
        }
        const int fd = ConnectTo(server->port());
        ::_exit(fd >= 0 && ReadBytes(fd, 1).empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    // The child reports by exit status: 0 when it connected and got no byte, 1 when it could not
    // connect or was sent something, 2 when it could not change user.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
