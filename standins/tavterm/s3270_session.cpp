/*
 * Serves the calls of one session against a real host by driving an s3270 child process over two
 * pipes. Call picks the work by function code and turns it into text commands; Run sends one
 * command, starts the emulator if needed, and collects the answer up to its closing ok or error
 * line. Whether the host is connected is read from the status line of an answer, not remembered
 * here. Connect and Call hold lock_ throughout, since commands and answers share one pair of
 * pipes; shownLock_ guards the last screen, which can thus be shown during a long call.
 */
#include "standins/tavterm/s3270_session.h"

#include "standins/hostsim/text.h"
#include "standins/hostsim/transfer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavterm {
namespace {

// HLLAPI codes of the calls served here.
constexpr std::int16_t kOk = 0;
constexpr std::int16_t kNotConnected = 1;
constexpr std::int16_t kParameterError = 2;
constexpr std::int16_t kBusy = 4;
constexpr std::int16_t kPositionError = 7;
constexpr std::int16_t kSystemError = 9; // the host or the emulator cannot be reached
constexpr std::int16_t kNotFound = 24;
constexpr std::int16_t kMaxKeystrokes = 255;

constexpr auto kCommandTimeout = std::chrono::seconds(30);
constexpr auto kTransferTimeout = std::chrono::seconds(300);
constexpr auto kStopWait = std::chrono::milliseconds(2000);
constexpr int kConnectWaitSeconds = 30;
constexpr int kUnlockWaitSeconds = 30;
constexpr int kLargestPort = 65535;

// Fields of the emulator's status line.
constexpr std::size_t kKeyboardField = 0;
// Counted from 0 among the blank-separated words: in a status that begins U F U C(host), word 0 is
// the unlocked keyboard and word 3 the connection.
constexpr std::size_t kConnectionField = 3;

std::vector<std::string> StatusFields(const std::string& status) {
    return hostsim::Words(status);
}

// Text for String(): quoted, with the quote and the backslash escaped;
// control characters (which would end the command line) are left out.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            continue;
        }
        if (c == '\\') {
            out += "\\\\\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A keyword argument of Transfer(); false when its value could change the
// command (a quote or a control character).
bool Keyword(std::string_view name, std::string_view value, std::string& out) {
    // A bad value is refused rather than escaped, and out is left unchanged then. A good one is
    // added as one quoted argument, such as ,"HostFile=NOTES TEXT A", since host file names hold
    // blanks.
    for (char c : value) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || u < 0x20 || u == 0x7F) {
            return false;
        }
    }
    out += ",\"" + std::string(name) + "=" + std::string(value) + "\"";
    return true;
}

std::string HostFileName(const hostsim::HostFileId& id) {
    return id.name + " " + id.type + " " + std::string(1, id.mode);
}

// A write may take only part of the bytes, so the loop goes on from where the last one stopped.
bool WriteAll(int fd, const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        at += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool ValidHostAddress(const std::string& address) {
    const std::size_t colon = address.rfind(':');
    // Both parts must be there, and the port has at most five characters: in host:65535 the colon
    // is at 4 and the size is 10, which just passes. That limit also keeps atoi within range.
    if (colon == std::string::npos || colon == 0 || colon + 1 >= address.size() ||
        colon + 6 < address.size()) {
        return false;
    }
    const std::string host = address.substr(0, colon);
    const std::string port = address.substr(colon + 1);
    // The address goes unquoted into Connect(), so blanks, commas, quotes and brackets must not
    // get through.
    if (port.find_first_not_of("0123456789") != std::string::npos ||
        host.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") !=
            std::string::npos) {
        return false;
    }
    const int n = std::atoi(port.c_str());
    return n >= 1 && n <= kLargestPort;
}

S3270Session::~S3270Session() {
    std::lock_guard<std::mutex> guard(lock_);
    StopEmulator();
}

// Called with lock_ held; does nothing when an emulator has been started already.
bool S3270Session::StartEmulator() {
    if (pid_ > 0) {
        return true;
    }
    int in[2];
    int out[2];
    // Close-on-exec keeps the parent's pipe ends out of the emulators. A copy of the write end
    // left open in a child would keep the emulator from seeing the end of its input. dup2 clears
    // the flag on the two copies the child needs.
    if (::pipe2(in, O_CLOEXEC) != 0) {
        return false;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The emulator ends with the terminal program: its input closes
        // then, however the terminal ends.
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        // The emulator's error output is discarded. If the program cannot be run, the child leaves
        // with 127, the parent reads end of file, and Run gives no answer.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDERR_FILENO);
        }
        ::execlp(program_.c_str(), program_.c_str(), "-model", "2", "-set", "unlockDelay=false",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        return false;
    }
    pid_ = pid;
    toEmulator_ = in[1];
    fromEmulator_ = out[0];
    // Half a line from an emulator that was stopped must not be joined to the first line of the
    // new one.
    pending_.clear();
    return true;
}

// Closing the pipes ends the emulator's input, which lets it quit by itself. It has two seconds
// for that, looked at every 10 ms, before it is killed. With pid_ at -1 the next Run starts a new
// emulator, which is not connected to the host.
void S3270Session::StopEmulator() {
    if (pid_ <= 0) {
        return;
    }
    ::close(toEmulator_);
    ::close(fromEmulator_);
    toEmulator_ = fromEmulator_ = -1;
    const auto deadline = std::chrono::steady_clock::now() + kStopWait;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        ::usleep(10000);
    }
    pid_ = -1;
}

bool S3270Session::ReadLine(std::string& line, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{fromEmulator_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        char buffer[4096];
        // When the emulator has ended, poll reports the pipe ready and read returns 0, so this
        // fails at once instead of waiting for the deadline.
        const ssize_t n = ::read(fromEmulator_, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

// An answer is a number of data lines, then the status line, then ok or error. For the lines
// "data: ABC", "U F U C(host)" and "ok", data holds ABC and status the line before ok. Without a
// closing line answered stays false, which Connected() takes as not connected.
S3270Session::Answer S3270Session::Run(const std::string& command, std::chrono::seconds timeout) {
    Answer answer;
    if (!StartEmulator() || !WriteAll(toEmulator_, command + "\n")) {
        StopEmulator();
        return answer;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    std::string previous;
    while (ReadLine(line, deadline)) {
        if (line == "ok" || line == "error") {
            answer.answered = true;
            answer.ok = line == "ok";
            answer.status = previous;
            return answer;
        }
        if (line.rfind("data: ", 0) == 0) {
            answer.data.push_back(line.substr(6));
        } else if (line == "data:") {
            answer.data.emplace_back();
        }
        previous = line;
    }
    // No answer in time: the emulator is stopped, so the next call finds a
    // fresh one rather than the rest of this answer.
    StopEmulator();
    return answer;
}

bool S3270Session::Connected(const Answer& answer) const {
    const std::vector<std::string> fields = StatusFields(answer.status);
    return answer.answered && fields.size() > kConnectionField &&
           fields[kConnectionField].rfind("C(", 0) == 0;
}

// A value other than U counts as locked. An answer without a status counts as unlocked, so
// SendKeys asks Connected() first.
bool S3270Session::KeyboardLocked(const Answer& answer) const {
    const std::vector<std::string> fields = StatusFields(answer.status);
    return fields.size() > kKeyboardField && fields[kKeyboardField] != "U";
}

std::int16_t S3270Session::Connect() {
    std::lock_guard<std::mutex> guard(lock_);
    if (Connected(Run("Query(ConnectionState)", kCommandTimeout))) {
        return kOk;
    }
    const Answer connect = Run("Connect(" + address_ + ")", kCommandTimeout);
    if (!connect.ok || !Connected(connect)) {
        return kSystemError;
    }
    // Being connected is not enough: the host must also have drawn a screen with an input field
    // before keys can be typed.
    const Answer ready =
        Run("Wait(" + std::to_string(kConnectWaitSeconds) + ",InputField)", kCommandTimeout);
    return ready.ok && Connected(ready) ? kOk : kSystemError;
}

std::string S3270Session::ReadScreen() {
    const Answer answer = Run("Ascii()", kCommandTimeout);
    std::string screen;
    if (answer.ok) {
        for (const std::string& row : answer.data) {
            // Each row is cut or padded to the full width, so that row times columns plus column
            // gives the offset that search and copy work with. A failed read gives a blank screen
            // of full size.
            std::string line = row.substr(0, hostsim::kColumns);
            line.resize(hostsim::kColumns, ' ');
            screen += line;
        }
    }
    screen.resize(hostsim::kScreenSize, ' ');
    std::lock_guard<std::mutex> shown(shownLock_);
    shown_ = screen;
    return screen;
}

// A call in progress (a transfer may take minutes) is not waited for: the
// screen read last is shown meanwhile.
std::string S3270Session::Screen() {
    std::unique_lock<std::mutex> guard(lock_, std::try_to_lock);
    // pid_ is looked at only with the lock held. Without an emulator the last screen is given,
    // since ReadScreen would start one just to show it.
    if (!guard.owns_lock() || pid_ <= 0) {
        std::lock_guard<std::mutex> shown(shownLock_);
        return shown_;
    }
    return ReadScreen();
}

// Text runs go out with String(); an @ and the letter after it is a key.
std::int16_t S3270Session::SendKeys(const std::string& keys) {
    Answer state = Run("Query(ConnectionState)", kCommandTimeout);
    if (!Connected(state)) {
        return kNotConnected;
    }
    if (KeyboardLocked(state)) {
        state = Run("Wait(" + std::to_string(kUnlockWaitSeconds) + ",Unlock)", kCommandTimeout);
        if (!state.ok) {
            return Connected(state) ? kBusy : kNotConnected;
        }
    }
    std::string text;
    const auto flush = [&]() {
        if (text.empty()) {
            return true;
        }
        const bool ok = Run("String(" + Quoted(text) + ")", kCommandTimeout).ok;
        text.clear();
        return ok;
    };
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // An @ that ends the string has no key letter and is sent as text; @@ stands for one @.
        // LIST@E becomes String("LIST"), Enter and a wait.
        if (keys[i] != '@' || i + 1 >= keys.size()) {
            text += keys[i];
            continue;
        }
        const char key = keys[++i];
        if (key == '@') {
            text += '@';
            continue;
        }
        std::string action;
        bool aid = true;
        switch (key) {
        case 'E':
            action = "Enter";
            break;
        case 'C':
            action = "Clear";
            break;
        case 'D':
            action = "Delete";
            aid = false;
            break;
        case '3':
            action = "PF(3)";
            break;
        case 'y':
            action = "PA(2)";
            break;
        default:
            // This continue belongs to the for loop: the pair is skipped, and the text on both
            // sides of it goes out as one run.
            continue; // keys the suite does not use
        }
        if (!flush()) {
            return kBusy;
        }
        const Answer pressed = Run(action, kCommandTimeout);
        if (!pressed.ok) {
            return Connected(pressed) ? kBusy : kNotConnected;
        }
        if (aid) {
            // The result is not used: the key has been accepted, and a keyboard that is still
            // locked is waited for by the next SendKeys.
            Run("Wait(" + std::to_string(kUnlockWaitSeconds) + ",Unlock)", kCommandTimeout);
        }
    }
    return flush() ? kOk : kBusy;
}

// length and rc carry values both ways: for the copy call rc comes in as the start position. The
// result is the number of bytes put into data, which is 0 for the other functions.
std::size_t S3270Session::Call(std::uint16_t function, unsigned char* data, std::size_t capacity,
                               std::int16_t& length, std::int16_t& rc) {
    std::lock_guard<std::mutex> guard(lock_);
    const std::string text(reinterpret_cast<const char*>(data),
                           std::min<std::size_t>(length > 0 ? length : 0, capacity));
    switch (function) {
    case hostsim::kSendKey:
        rc = length <= 0 || length > kMaxKeystrokes ? kParameterError : SendKeys(text);
        return 0;
    case hostsim::kWait: {
        const Answer answer =
            Run("Wait(" + std::to_string(kUnlockWaitSeconds) + ",Unlock)", kCommandTimeout);
        rc = !Connected(answer) ? kNotConnected : answer.ok ? kOk : kBusy;
        return 0;
    }
    case hostsim::kSearch: {
        if (text.empty()) {
            rc = kParameterError;
            return 0;
        }
        if (!Connected(Run("Query(ConnectionState)", kCommandTimeout))) {
            rc = kNotConnected;
            return 0;
        }
        const std::size_t at = ReadScreen().find(text);
        rc = at == std::string::npos ? kNotFound : kOk;
        if (at != std::string::npos) {
            // Positions count from 1, so a match at offset 0 gives 1. length is left alone when
            // nothing is found.
            length = static_cast<std::int16_t>(at + 1);
        }
        return 0;
    }
    case hostsim::kCopyPresentationSpace: {
        if (!Connected(Run("Query(ConnectionState)", kCommandTimeout))) {
            rc = kNotConnected;
            return 0;
        }
        if (rc < 1 || rc > hostsim::kScreenSize) {
            rc = kPositionError;
            return 0;
        }
        if (length <= 0) {
            rc = kParameterError;
            return 0;
        }
        const std::string screen = ReadScreen();
        const std::size_t start = static_cast<std::size_t>(rc - 1);
        // On a screen of 1920 characters, rc 1841 and length 200 give start 1840 and n 80, the
        // rest of the screen. The range check on rc keeps the subtraction from going below zero.
        const std::size_t n =
            std::min({static_cast<std::size_t>(length), screen.size() - start, capacity});
        std::memcpy(data, screen.data() + start, n);
        rc = kOk;
        return n;
    }
    case hostsim::kSendFile:
    case hostsim::kReceiveFile:
        rc = Transfer(function, text);
        return 0;
    default:
        rc = kNotConnected;
        return 0;
    }
}

// The transfer's closing message stands on the host's screen when the host
// shows it there: TRANS03 is a complete transfer, any other TRANSnn one the
// host ended.
bool S3270Session::HostEndedTransfer() {
    const std::string screen = ReadScreen();
    // The last message on the screen counts, as an older one may stand above it. A screen with no
    // message is not taken as a failure.
    const std::size_t message = screen.rfind("TRANS");
    return message != std::string::npos && message + 7 <= screen.size() &&
           std::isdigit(static_cast<unsigned char>(screen[message + 5])) &&
           std::isdigit(static_cast<unsigned char>(screen[message + 6])) &&
           screen.compare(message, 7, "TRANS03") != 0;
}

// A send with CRLF and LRECL 98 builds Transfer(Direction=send,"HostFile=NOTES TEXT
// A",Host=vm,Mode=binary,Cr=remove,Recfm=variable,Lrecl=98,Exist=replace and then the quoted
// LocalFile.
std::int16_t S3270Session::Transfer(std::uint16_t function, const std::string& parameter) {
    hostsim::TransferRequest request;
    if (!hostsim::ParseTransfer(parameter, request)) {
        return hostsim::kTransferParameterError;
    }
    std::string localPath;
    if (!hostsim::PcHostPath(request.pcFile, localPath)) {
        return hostsim::kTransferFileError;
    }
    if (!Connected(Run("Query(ConnectionState)", kCommandTimeout))) {
        return kNotConnected;
    }
    const bool send = function == hostsim::kSendFile;
    std::string action = std::string("Transfer(Direction=") + (send ? "send" : "receive");
    bool ok = Keyword("HostFile", HostFileName(request.hostFile), action);
    action += std::string(",Host=vm,Mode=") + (request.ascii ? "ascii" : "binary");
    action += std::string(",Cr=") + (request.crlf ? (send ? "remove" : "add") : "keep");
    if (request.lrecl > 0) {
        action += ",Recfm=variable,Lrecl=" + std::to_string(request.lrecl);
    }
    if (send) {
        action += request.append ? ",Exist=append" : ",Exist=replace";
        ok = ok && Keyword("LocalFile", localPath, action);
        if (!ok) {
            return hostsim::kTransferParameterError;
        }
        struct stat info {};
        if (::stat(localPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            return hostsim::kTransferFileError;
        }
        action += ")";
        const Answer answer = Run(action, kTransferTimeout);
        if (!answer.ok) {
            return Connected(answer) ? hostsim::kTransferFileError : kNotConnected;
        }
    } else {
        if (!ok) {
            return hostsim::kTransferParameterError;
        }
        return ReceiveInto(action, localPath, request.crlf, request.append);
    }
    // The emulator's ok is not the last word; the host may have put its own failure message on the
    // screen.
    return HostEndedTransfer() ? hostsim::kTransferFileError : hostsim::kTransferComplete;
}

// Receives into a private scratch file next to `target` (mode 0600), then
// writes or appends its bytes there, with CR LF line ends for CRLF
// transfers (the emulator writes records with line feeds).
std::int16_t S3270Session::ReceiveInto(const std::string& action, const std::string& target,
                                       bool crlf, bool append) {
    std::string scratch = target + ".XXXXXX";
    const int fd = ::mkstemp(scratch.data());
    if (fd < 0) {
        return hostsim::kTransferFileError;
    }
    ::close(fd);
    // mkstemp has already made the file, so the emulator must be told to replace it, even for an
    // append, which is done on the PC file below.
    std::string command = action + ",Exist=replace";
    if (!Keyword("LocalFile", scratch, command)) {
        ::unlink(scratch.c_str());
        return hostsim::kTransferParameterError;
    }
    const Answer answer = Run(command + ")", kTransferTimeout);
    std::string bytes;
    // The bytes are read before the unlink, which follows whatever the outcome, so a failed
    // transfer leaves no scratch file behind.
    const bool read = hostsim::ReadWholeFile(scratch, bytes);
    ::unlink(scratch.c_str());
    if (!answer.ok || !read) {
        return answer.answered && !Connected(answer) ? kNotConnected : hostsim::kTransferFileError;
    }
    if (HostEndedTransfer()) {
        return hostsim::kTransferFileError; // the PC file is left as it was
    }
    std::string out;
    if (crlf) {
        for (char c : bytes) {
            if (c == '\n') {
                out += '\r';
            }
            out += c;
        }
    } else {
        out = bytes;
    }
    const int file = ::open(target.c_str(),
                            O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
    if (file < 0) {
        return hostsim::kTransferFileError;
    }
    const bool written = WriteAll(file, out);
    // close comes first in the test so that the file is closed after a failed write too, and an
    // error it reports counts as a failure.
    return ::close(file) == 0 && written ? hostsim::kTransferComplete : hostsim::kTransferFileError;
}

} // namespace tavterm
