/*
 * Listens on the loopback interface with one thread that accepts and a further thread for each
 * accepted connection. Incoming bytes pass through a telnet state machine that answers negotiation
 * and collects 3270 records; a finished record becomes field text, a key or a file transfer reply
 * for the host. In the other direction the host's screen is turned into an EBCDIC Erase/Write
 * record and sent when it differs from the last one shown. Connections share the host and the stop
 * flag but keep their own protocol state. Stop joins the threads, so the host must outlive it.
 */
#include "standins/hostsim/tn3270_server.h"

#include "standins/hostsim/dft.h"
#include "standins/hostsim/ebcdic.h"
#include "standins/hostsim/host_disk.h"
#include "standins/hostsim/session.h"
#include "standins/hostsim/text.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace hostsim {
namespace {

// Telnet commands and options.
constexpr unsigned char kIac = 255;
constexpr unsigned char kDont = 254;
constexpr unsigned char kDo = 253;
constexpr unsigned char kWont = 252;
constexpr unsigned char kWill = 251;
constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;
constexpr unsigned char kEor = 239;
constexpr unsigned char kOptionBinary = 0;
constexpr unsigned char kOptionTerminalType = 24;
constexpr unsigned char kOptionEor = 25;
constexpr unsigned char kTerminalTypeIs = 0;
constexpr unsigned char kTerminalTypeSend = 1;

// 3270 commands, orders, attributes and AIDs.
constexpr unsigned char kEraseWrite = 0xF5;
constexpr unsigned char kWriteStructuredField = 0xF3;
constexpr unsigned char kWccRestore = 0xC3; // reset, keyboard restore, reset MDT
constexpr unsigned char kSetBufferAddress = 0x11;
constexpr unsigned char kStartField = 0x1D;
constexpr unsigned char kInsertCursor = 0x13;
constexpr unsigned char kProtected = 0x60;
constexpr unsigned char kUnprotected = 0x40;
constexpr unsigned char kAidEnter = 0x7D;
constexpr unsigned char kAidClear = 0x6D;
constexpr unsigned char kAidPf3 = 0xF3;
constexpr unsigned char kAidPa2 = 0x6E;
constexpr unsigned char kAidStructuredField = 0x88;

// Where the field attributes stand: just before and just after the input
// field (both blank on every screen of the host).
constexpr int kInputAttribute = kInputStart - 1;
// With the field at 1680 and 160 characters long, the attributes stand at 1679 and 1840.
constexpr int kProtectedAttribute = kInputStart + kInputLength;

// How often a connection looks for a changed screen (a tool that finished).
constexpr int kPollMs = 10;
// Also about the longest the accept thread takes to notice a stop while no one connects.
constexpr int kAcceptPollMs = 200;
// Data that grows past this ends the connection; further plain bytes of a subnegotiation are
// dropped instead.
constexpr std::size_t kMaxRecord = 65536;
constexpr int kListenBacklog = 8;
constexpr ClientId kFirstClient = 0x20000000;

// One telnet connection and the 3270 terminal behind it.
class Connection {
public:
    // transfer_ is built from disk_, so disk_ must stay declared before it. The descriptor is used
    // here but closed by the caller.
    Connection(int fd, Host& host, char letter, ClientId client)
        : fd_(fd), host_(host), letter_(letter), client_(client),
          disk_(host.config().diskDirectory), transfer_(disk_) {}

    void Run(const std::atomic<bool>& stopping) {
        Send({kIac, kDo, kOptionTerminalType});
        while (!stopping) {
            pollfd p{fd_, POLLIN, 0};
            // The short wait lets the loop see `stopping` and a changed screen even when the
            // terminal sends nothing.
            const int ready = ::poll(&p, 1, kPollMs);
            if (ready < 0 && errno != EINTR) {
                break;
            }
            if (ready > 0) {
                unsigned char buffer[4096];
                const ssize_t n = ::read(fd_, buffer, sizeof buffer);
                if (n <= 0 || !Feed(buffer, static_cast<std::size_t>(n))) {
                    break;
                }
            }
            // No screen is sent here during a transfer, so an Erase/Write does not come between
            // its structured fields. shown_ holds what the terminal saw last.
            if (connected_ && !transferring_ && host_.Screen(letter_) != shown_) {
                SendScreen();
            }
        }
        // A terminal that never got onto the session has nothing to give back to the host.
        if (connected_) {
            host_.ClientGone(client_);
        }
    }

private:
    void Send(std::initializer_list<unsigned char> bytes) {
        const std::string out(bytes.begin(), bytes.end());
        WriteAll(out);
    }

    void WriteAll(const std::string& out) {
        std::size_t at = 0;
        while (at < out.size()) {
            // send may take part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
            // closed connection into an error instead of a SIGPIPE that would end the whole
            // process. The caller is not told of a failure; Run learns of a lost connection from
            // its own poll and read.
            const ssize_t n = ::send(fd_, out.data() + at, out.size() - at, MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            at += static_cast<std::size_t>(n);
        }
    }

    // A 3270 record: IAC doubled, then IAC EOR.
    void SendRecord(const std::string& record) {
        std::string out;
        for (char c : record) {
            out += c;
            // A data byte 0xFF would otherwise read as the start of a command: the record F5 FF
            // goes out as F5 FF FF FF EF.
            if (static_cast<unsigned char>(c) == kIac) {
                out += c;
            }
        }
        out += static_cast<char>(kIac);
        out += static_cast<char>(kEor);
        WriteAll(out);
    }

    // Telnet bytes in; false when the connection is to end.
    bool Feed(const unsigned char* bytes, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            if (!FeedByte(bytes[i])) {
                return false;
            }
        }
        return true;
    }

    // The state lives in members, so a command or record may be split anywhere between two reads.
    bool FeedByte(unsigned char c) {
        switch (telnet_) {
        case Telnet::Data:
            if (c == kIac) {
                telnet_ = Telnet::Iac;
            } else {
                record_ += static_cast<char>(c);
            }
            return record_.size() <= kMaxRecord;
        case Telnet::Iac:
            // Two-byte commands without a branch below are dropped, and data goes on after them.
            telnet_ = Telnet::Data;
            if (c == kIac) {
                record_ += static_cast<char>(c);
            } else if (c == kEor) {
                const std::string record = std::move(record_);
                // A moved-from string has no specified content, so it is cleared before the next
                // record is collected.
                record_.clear();
                return Inbound(record);
            } else if (c == kSb) {
                subnegotiation_.clear();
                telnet_ = Telnet::Sb;
            } else if (c == kWill || c == kWont || c == kDo || c == kDont) {
                verb_ = c;
                telnet_ = Telnet::Option;
            }
            return true;
        case Telnet::Option:
            telnet_ = Telnet::Data;
            Negotiate(verb_, c);
            return true;
        case Telnet::Sb:
            if (c == kIac) {
                telnet_ = Telnet::SbIac;
            } else if (subnegotiation_.size() < kMaxRecord) {
                subnegotiation_ += static_cast<char>(c);
            }
            return true;
        case Telnet::SbIac:
            // Only IAC SE ends a subnegotiation. IAC IAC stands for one data byte 0xFF, and
            // another pair is skipped while the subnegotiation goes on.
            telnet_ = c == kSe ? Telnet::Data : Telnet::Sb;
            if (c == kSe) {
                Subnegotiation();
            } else if (c == kIac) {
                subnegotiation_ += static_cast<char>(c);
            }
            return true;
        }
        return true;
    }

    static bool Wanted(unsigned char option) {
        return option == kOptionBinary || option == kOptionEor || option == kOptionTerminalType;
    }

    // Options are asked for once; an answer to our own question is not
    // answered again.
    void Negotiate(unsigned char verb, unsigned char option) {
        if (verb == kWill) {
            if (!Wanted(option)) {
                Send({kIac, kDont, option});
            } else if (option == kOptionTerminalType) {
                // Run has already sent DO for this option, so the terminal's WILL is answered by
                // asking for the name itself.
                Send({kIac, kSb, kOptionTerminalType, kTerminalTypeSend, kIac, kSe});
            } else if (!asked_[option]) {
                // The flag is shared with Subnegotiation: if the terminal offers END-OF-RECORD
                // before naming its type, DO goes out here and is not repeated there.
                asked_[option] = true;
                Send({kIac, kDo, option});
            }
            if (Wanted(option)) {
                theyWill_[option] = true;
            }
        } else if (verb == kDo) {
            // The terminal type is something the terminal tells the server, so a request for the
            // server to supply one is refused.
            if (!Wanted(option) || option == kOptionTerminalType) {
                Send({kIac, kWont, option});
            } else {
                if (!offered_[option]) {
                    offered_[option] = true;
                    Send({kIac, kWill, option});
                }
                // Set both when the terminal agrees to an earlier WILL and when it asks first.
                weWill_[option] = true;
            }
        }
        // WONT and DONT leave the option off; the terminal is then not
        // served as a 3270.
        MaybeStart();
    }

    void Subnegotiation() {
        if (subnegotiation_.size() < 2 ||
            static_cast<unsigned char>(subnegotiation_[0]) != kOptionTerminalType ||
            static_cast<unsigned char>(subnegotiation_[1]) != kTerminalTypeIs) {
            return;
        }
        // The name is stored but not compared with a list; it merely has to be non-empty for
        // MaybeStart to go on.
        terminalType_ = subnegotiation_.substr(2);
        // Each option is needed in both directions, so it is both asked for and offered unless
        // Negotiate has done so already.
        for (unsigned char option : {kOptionEor, kOptionBinary}) {
            if (!asked_[option]) {
                asked_[option] = true;
                Send({kIac, kDo, option});
            }
            if (!offered_[option]) {
                offered_[option] = true;
                Send({kIac, kWill, option});
            }
        }
        MaybeStart();
    }

    // Once the terminal type is known and records and binary run both ways
    // the terminal is a 3270 on the session.
    void MaybeStart() {
        // Negotiation that arrives after the terminal is connected must not connect it a second
        // time.
        if (connected_ || terminalType_.empty()) {
            return;
        }
        for (unsigned char option : {kOptionEor, kOptionBinary}) {
            if (!theyWill_[option] || !weWill_[option]) {
                return;
            }
        }
        unsigned char data[1] = {static_cast<unsigned char>(letter_)};
        std::int16_t length = 1;
        std::int16_t rc = 0;
        host_.Call(client_, kConnect, data, sizeof data, length, rc);
        // Both return codes count as connected. With another one the flag stays false, Inbound
        // ignores the terminal's records, and a later negotiation tries the connect again.
        connected_ = rc == 0 || rc == 4;
        SendScreen();
    }

    void SendScreen() {
        // Kept in the host's characters, before encoding, because Run compares it with the host's
        // screen to find changes.
        shown_ = host_.Screen(letter_);
        std::string record;
        record += static_cast<char>(kEraseWrite);
        record += static_cast<char>(kWccRestore);
        // The loop below indexes kScreenSize characters, so a screen of a different size is
        // replaced by a blank one with a notice.
        if (shown_.size() != static_cast<std::size_t>(kScreenSize)) {
            shown_.assign(kScreenSize, ' ');
            Put(shown_, 0, "SESSION IN USE");
        }
        AddAddress(record, 0);
        for (int at = 0; at < kScreenSize; ++at) {
            // The attribute takes the place of the character at this position, so the characters
            // after it keep their screen positions although the order is two bytes long.
            if (at == kInputAttribute || at == kProtectedAttribute) {
                record += static_cast<char>(kStartField);
                record += static_cast<char>(at == kInputAttribute ? kUnprotected : kProtected);
            } else {
                record += static_cast<char>(ToEbcdic(shown_[at]));
            }
        }
        // The cursor stands after the text in the input field.
        const std::string input = shown_.substr(kInputStart, kInputLength);
        const std::size_t last = input.find_last_not_of(' ');
        // For "AB" in the field the last non-blank is at 1, so the cursor goes to kInputStart + 2;
        // an empty field puts it at kInputStart.
        AddAddress(record,
                   kInputStart + (last == std::string::npos ? 0 : static_cast<int>(last) + 1));
        // Insert Cursor acts at the current buffer address, so it must directly follow the address
        // order.
        record += static_cast<char>(kInsertCursor);
        SendRecord(record);
    }

    static void Put(std::string& screen, int at, std::string_view text) {
        // Overwrites as many characters as the text has, which keeps the screen's length as long
        // as the text fits.
        screen.replace(at, text.size(), text);
    }

    static void AddAddress(std::string& record, int address) {
        unsigned char bytes[2];
        EncodeAddress(address, bytes);
        record += static_cast<char>(kSetBufferAddress);
        record += static_cast<char>(bytes[0]);
        record += static_cast<char>(bytes[1]);
    }

    // The input field's text in a read: SBA to the field's first position,
    // then its characters up to the next order.
    static bool FieldText(std::string_view record, std::string& text) {
        // The search starts after the AID and the two cursor address bytes. A read with just an
        // AID, as Clear may send, never enters the loop and reports no field.
        for (std::size_t i = 3; i + 2 < record.size(); ++i) {
            if (static_cast<unsigned char>(record[i]) != kSetBufferAddress) {
                continue;
            }
            const int address = DecodeAddress(static_cast<unsigned char>(record[i + 1]),
                                              static_cast<unsigned char>(record[i + 2]));
            std::size_t end = i + 3;
            while (end < record.size() &&
                   static_cast<unsigned char>(record[end]) != kSetBufferAddress) {
                ++end;
            }
            if (address == kInputStart) {
                text.clear();
                // Characters beyond the field's length are ignored. An SBA with no text after it
                // still returns true with "", which is how an emptied field reaches the host.
                for (std::size_t k = i + 3; k < end && text.size() < kInputLength; ++k) {
                    text += FromEbcdic(static_cast<unsigned char>(record[k]));
                }
                return true;
            }
            // The loop's own increment then lands on the next SBA.
            i = end - 1;
        }
        return false;
    }

    bool Inbound(const std::string& record) {
        // Records from a terminal that is not on the session are dropped without ending the
        // connection.
        if (!connected_ || record.empty()) {
            return true;
        }
        const unsigned char aid = static_cast<unsigned char>(record[0]);
        if (aid == kAidStructuredField) {
            TransferReply(std::string_view(record).substr(1));
            return true;
        }
        std::string field;
        const bool modified = FieldText(record, field);
        // The comparison ignores case and leading blanks, so " ind$file get x" starts a transfer;
        // the command is passed on in the case it was typed.
        if (aid == kAidEnter && modified && Upper(Trim(field)).rfind("IND$FILE", 0) == 0) {
            StartTransfer(Trim(field));
            return true;
        }
        if (modified) {
            // The text must be in the host's field before the key is sent, because Enter acts on
            // what stands there.
            host_.SetInputField(client_, field);
        }
        const char* keys = nullptr;
        switch (aid) {
        case kAidEnter:
            keys = "@E";
            break;
        case kAidClear:
            keys = "@C";
            break;
        case kAidPf3:
            keys = "@3";
            break;
        case kAidPa2:
            keys = "@y";
            break;
        default:
            break; // other keys do nothing on these screens
        }
        if (keys != nullptr) {
            unsigned char data[3] = {};
            std::memcpy(data, keys, 2);
            // The length counts the two key characters; the third byte of the buffer stays zero.
            std::int16_t length = 2;
            std::int16_t rc = 0;
            host_.Call(client_, kSendKey, data, sizeof data, length, rc);
        }
        // A 3270 locks its keyboard when it sends an AID, and the control character in the
        // Erase/Write restores it. So an answer goes out even for a key that did nothing and left
        // the screen as it was.
        SendScreen(); // the keyboard is unlocked again
        return true;
    }

    // The command shows on the session like any other; the transfer's
    // closing message follows it when the transfer ends.
    void StartTransfer(const std::string& command) {
        // Set before control returns to Run: the line printed next changes the screen, which Run
        // would otherwise send in the middle of the transfer.
        transferring_ = true;
        host_.PrintLine(client_, command);
        SendStructuredFields(transfer_.Start(command));
    }

    void TransferReply(std::string_view reply) {
        if (!transferring_) {
            return;
        }
        const std::string next = transfer_.Reply(reply);
        // The reply's follow-up goes out before the end is checked, so the last structured fields
        // precede the closing message and the screen.
        if (!next.empty()) {
            SendStructuredFields(next);
        }
        if (transfer_.Done()) {
            // From here Run sends changed screens again, and further structured field replies are
            // ignored.
            transferring_ = false;
            host_.PrintLine(client_, transfer_.message());
            SendScreen();
        }
    }

    void SendStructuredFields(const std::string& fields) {
        // SendRecord doubles any 0xFF in the fields, so file data may hold any byte value.
        SendRecord(std::string(1, static_cast<char>(kWriteStructuredField)) + fields);
    }

    // Data is plain record bytes, Iac the byte after an IAC, Option the byte after a WILL, WONT,
    // DO or DONT, Sb the inside of a subnegotiation and SbIac the byte after an IAC there.
    enum class Telnet { Data, Iac, Option, Sb, SbIac };
    int fd_;
    Host& host_;
    char letter_;
    ClientId client_;
    HostDisk disk_;
    DftTransfer transfer_;
    Telnet telnet_ = Telnet::Data;
    // Holds the WILL, WONT, DO or DONT until its option byte arrives.
    unsigned char verb_ = 0;
    std::string record_;
    std::string subnegotiation_;
    std::string terminalType_;
    // Indexed by the option byte, so 256 entries cover any value. asked_ and offered_ record the
    // DO and WILL already sent, to avoid answering an answer; theyWill_ and weWill_ record what
    // the terminal has agreed to or requested.
    bool asked_[256] = {};
    bool offered_[256] = {};
    bool theyWill_[256] = {};
    bool weWill_[256] = {};
    bool connected_ = false;
    bool transferring_ = false;
    std::string shown_;
};

std::string ProcAddress(const sockaddr_in& address) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X:%04X", static_cast<unsigned>(address.sin_addr.s_addr),
                  static_cast<unsigned>(ntohs(address.sin_port)));
    return text;
}

// Whether the program at the other end of the loopback connection `fd`
// runs as this user: the kernel's table of TCP sockets names the owner of
// the socket whose local address is our peer's.
bool PeerIsThisUser(int fd) {
    sockaddr_in peer{};
    sockaddr_in self{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) {
        return false;
    }
    size = sizeof self;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &size) != 0) {
        return false;
    }
    // Both ends of a loopback connection are in the table. The ends are swapped here to find the
    // other program's row, not our own, whose owner would be this user in any case.
    const std::string local = ProcAddress(peer);
    const std::string remote = ProcAddress(self);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, localField, remoteField, state, queues, timer, retransmits, uid;
        // The owner is the eighth column. A line with fewer columns is skipped, and the heading
        // line matches no address.
        if (fields >> slot >> localField >> remoteField >> state >> queues >> timer >>
            retransmits >> uid) {
            if (localField == local && remoteField == remote) {
                return uid == std::to_string(::getuid());
            }
        }
    }
    // Without a matching row, or when the table cannot be read, the peer counts as another user.
    return false;
}

} // namespace

void ServeTn3270Connection(int fd, Host& host, char letter, ClientId client,
                           const std::atomic<bool>& stopping) {
    Connection(fd, host, letter, client).Run(stopping);
}

bool Tn3270Server::Start(int port, std::string& error) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Lets the server listen again on a port that still has old connections in TIME_WAIT.
    const int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t size = sizeof address;
    // The order matters: getsockname after bind replaces a port of 0 in `address` with the one the
    // system chose.
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listenFd_, kListenBacklog) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        // The message is built before the socket is closed, since close may change errno.
        error = std::string("cannot listen on 127.0.0.1:") + std::to_string(port) + ": " +
                std::strerror(errno);
        if (listenFd_ >= 0) {
            ::close(listenFd_);
        }
        listenFd_ = -1;
        return false;
    }
    port_ = ntohs(address.sin_port);
    // Cleared so that the server can be started again after a Stop.
    stopping_ = false;
    // Started last, because the thread uses the listening socket and the flag at once.
    acceptThread_ = std::thread([this] { Accept(); });
    return true;
}

void Tn3270Server::Stop() {
    // Makes Stop harmless after a failed Start and when the destructor calls it a second time.
    if (!acceptThread_.joinable()) {
        return;
    }
    stopping_ = true;
    // Once the accept thread has ended no connection can be added, so the list can be walked
    // below. The socket is closed after the join because that thread polls it.
    acceptThread_.join();
    ::close(listenFd_);
    listenFd_ = -1;
    for (std::thread& t : connections_) {
        t.join();
    }
    connections_.clear();
}

void Tn3270Server::Accept() {
    // Ids count up from here for accepted connections, so two terminals of one run are different
    // clients to the host.
    ClientId next = kFirstClient;
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        // A timeout and an error both lead back to the test of stopping_.
        if (::poll(&p, 1, kAcceptPollMs) <= 0) {
            continue;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // The host disk is the user's: only the user's programs reach it.
        if (!PeerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        // A screen goes out at once, not held back until the terminal's
        // delayed acknowledgement of the one before.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::lock_guard<std::mutex> guard(lock_);
        const ClientId client = next++;
        // `fd` and `client` are captured by value, since the loop goes on while the thread runs.
        // The thread owns the descriptor from here and closes it when serving ends.
        connections_.emplace_back([this, fd, client] {
            ServeTn3270Connection(fd, host_, letter_, client, stopping_);
            ::close(fd);
        });
    }
}

} // namespace hostsim
