#pragma once
// The host side of IND$FILE transfers in structured fields (the distributed
// function terminal way): the host program opens the terminal's file, asks
// for its records (PUT) or inserts them (GET), closes it and then sends the
// terminal the transfer's closing message (a file FT:MSG of one insert),
// which begins with TRANS03 when the transfer is complete.
//
// The host side is a state machine: Start takes the IND$FILE command and
// gives the first outbound structured fields; every reply of the terminal
// (the structured fields after AID 0x88) gives the next ones, until Done.

#include "standins/hostsim/host_disk.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim {

// Largest piece of file data one insert carries.
inline constexpr std::size_t kDftChunk = 2000;

struct IndFileCommand {
    bool put = false; // PUT: the terminal's file to the host; GET: the other way
    HostFileId file;
    bool ascii = false;
    bool crlf = false;
    bool append = false;
    int lrecl = 0;
};

// "IND$FILE PUT FN FT FM (ASCII CRLF LRECL 98 APPEND"; RECFM and BLKSIZE
// with their values are taken and not used.
bool ParseIndFile(std::string_view command, IndFileCommand& out);

class DftTransfer {
public:
    explicit DftTransfer(const HostDisk& disk) : disk_(disk) {}
    // Begins the transfer `command` asks for.  Returns the outbound
    // structured fields (the data of one Write Structured Field).
    std::string Start(std::string_view command);
    // The terminal's reply (the record after its AID); the next outbound
    // structured fields, "" when there are none.
    std::string Reply(std::string_view reply);
    bool Done() const { return state_ == State::Done; }
    // The closing message (for tests).
    const std::string& message() const { return message_; }

private:
    enum class State {
        OpeningData,
        Getting,
        Inserting,
        ClosingData,
        OpeningMessage,
        InsertingMessage,
        Done
    };
    std::string Finish(std::string message);
    std::string NextInsert();
    const HostDisk& disk_;
    IndFileCommand command_;
    State state_ = State::Done;
    std::string data_;     // PUT: what came so far; GET: what goes
    std::size_t sent_ = 0; // GET: bytes of data_ inserted so far
    std::uint32_t record_ = 0;
    std::string message_;
};

} // namespace hostsim
