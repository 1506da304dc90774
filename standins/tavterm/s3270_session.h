#pragma once
// A session on a real host, reached over TN3270 through the s3270 terminal
// emulator driven over its script interface (commands on its standard input,
// "data:" lines, a status line and "ok" or "error" on its standard output).
// The emulator is started with the first connect and connects to HOST:PORT
// when the session is not connected; HLLAPI calls become its actions:
//   send keys     String() for text, Enter, Clear, Delete, PF(3), PA(2)
//   wait          Wait(Unlock)
//   search, copy  the screen read with Ascii()
//   transfers     Transfer() with the IND$FILE keywords of the options
// A refused or lost connection and an emulator that does not answer in time
// give HLLAPI codes; the emulator is then stopped and started again on the
// next connect.

#include "standins/hostsim/hostsim.h"

#include <chrono>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tavterm {

// "HOST:PORT" with a port of 1 to 65535.
bool ValidHostAddress(const std::string& address);

class S3270Session : public hostsim::RemoteSession {
public:
    explicit S3270Session(std::string address, std::string program = "s3270")
        : address_(std::move(address)), program_(std::move(program)) {}
    ~S3270Session() override;
    S3270Session(const S3270Session&) = delete;
    S3270Session& operator=(const S3270Session&) = delete;

    std::int16_t Connect() override;
    std::size_t Call(std::uint16_t function, unsigned char* data, std::size_t capacity,
                     std::int16_t& length, std::int16_t& rc) override;
    std::string Screen() override;

private:
    struct Answer {
        bool ok = false;
        bool answered = false; // false: the emulator did not answer (it is stopped)
        std::vector<std::string> data;
        std::string status;
    };
    bool StartEmulator();
    void StopEmulator();
    Answer Run(const std::string& command, std::chrono::seconds timeout);
    bool ReadLine(std::string& line, std::chrono::steady_clock::time_point deadline);
    bool Connected(const Answer& answer) const;
    bool KeyboardLocked(const Answer& answer) const;
    std::string ReadScreen();
    std::int16_t SendKeys(const std::string& keys);
    std::int16_t Transfer(std::uint16_t function, const std::string& parameter);
    bool HostEndedTransfer();
    std::int16_t ReceiveInto(const std::string& action, const std::string& target, bool crlf,
                             bool append);

    std::string address_;
    std::string program_;
    std::mutex lock_;
    pid_t pid_ = -1;
    int toEmulator_ = -1;
    int fromEmulator_ = -1;
    std::string pending_; // read from the emulator, not yet a whole line
    std::mutex shownLock_;
    std::string shown_ = std::string(hostsim::kScreenSize, ' '); // the screen read last
};

} // namespace tavterm
