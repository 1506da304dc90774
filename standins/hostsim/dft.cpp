/*
 * Builds the outbound structured fields of one IND$FILE transfer and reads the answers, keeping
 * the file's content in memory between steps. Start parses the command and, for a GET, loads the
 * host file before the terminal is asked for anything. Reply then takes the type of each answer,
 * moves the state on and returns the next fields to send. A PUT gathers its pieces in data_ and
 * goes to the host disk once the data file is closed, so a transfer that fails midway writes
 * nothing. Unless the terminal refuses the data file, the outcome travels in message_ and goes out
 * through a separate open and insert.
 */
#include "standins/hostsim/dft.h"

#include "standins/hostsim/text.h"

#include <algorithm>
#include <cstdint>

namespace hostsim {
namespace {

// Structured field types of the transfer (after the field id 0xD0).
constexpr std::uint16_t kOpenRequest = 0x0012;
constexpr std::uint16_t kOpenReply = 0x0009;
constexpr std::uint16_t kCloseRequest = 0x4112;
constexpr std::uint16_t kSetCursorRequest = 0x4511;
constexpr std::uint16_t kGetRequest = 0x4611;
constexpr std::uint16_t kGetReply = 0x4605;
constexpr std::uint16_t kInsertRequest = 0x4711;
constexpr std::uint16_t kDataInsert = 0x4704;
constexpr std::uint16_t kInsertReply = 0x4705;
constexpr unsigned char kTransferId = 0xD0;
constexpr unsigned char kErrorReplyType = 0x08; // low byte of a failed request's reply

// Offsets in a Get reply: record number header, data header, data.
constexpr std::size_t kGetReplyDataHeader = 11; // C0 80 61 and the data length
// Three fixed bytes stand at 11 to 13 and the two length bytes at 14 and 15, so 16 is also the
// shortest reply whose length can be read.
constexpr std::size_t kGetReplyData = 16;
constexpr std::size_t kDataLengthExtra = 5; // the data length counts its header too

constexpr std::string_view kDataFileName = "FT:DATA";
constexpr std::string_view kMessageFileName = "FT:MSG ";

constexpr std::string_view kComplete = "TRANS03 File transfer complete";
constexpr std::string_view kNotFound = "TRANS34 Host file not found; transfer canceled";
constexpr std::string_view kNotWritten =
    "TRANS17 Host file could not be written; transfer canceled";
constexpr std::string_view kBadCommand =
    "TRANS15 Required parameter missing or wrong; transfer canceled";
constexpr std::string_view kTerminalFailed =
    "TRANS28 The terminal did not answer; transfer canceled";

// High byte first: 2005 becomes 07 D5. A value above 65535 would lose its upper bits, so callers
// have to keep their pieces small.
void Put16(std::string& out, std::size_t value) {
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

// One structured field: its length, the id and type, then `body`.
std::string Field(std::uint16_t type, std::string_view body) {
    std::string out;
    // The length counts its own two bytes, the id and the two type bytes, so a close request with
    // an empty body is 00 05 D0 41 12.
    Put16(out, 2 + 3 + body.size());
    out += static_cast<char>(kTransferId);
    Put16(out, type);
    out += body;
    return out;
}

std::string Open(std::string_view name) {
    // Fixed open parameters (version, presentation space and record format
    // descriptors) and the name of the file, which stands at offset 28.
    static constexpr unsigned char kParameters[] = {0x01, 0x06, 0x01, 0x01, 0x04, 0x03, 0x0A, 0x0A,
                                                    0x00, 0x00, 0x00, 0x00, 0x11, 0x01, 0x01, 0x00,
                                                    0x50, 0x05, 0x52, 0x03, 0xF0, 0x03, 0x09};
    // The size is passed because the parameters contain zero bytes, at which a plain C string
    // would end. The 5 bytes Field puts in front and these 23 give the name its offset of 28.
    std::string body(reinterpret_cast<const char*>(kParameters), sizeof kParameters);
    body += name;
    return Field(kOpenRequest, body);
}

std::string Insert(std::string_view data) {
    static constexpr unsigned char kPosition[] = {0x01, 0x05, 0x00, 0x06, 0x00,
                                                  0x09, 0x05, 0x01, 0x03, 0x00};
    const std::string position(reinterpret_cast<const char*>(kPosition), sizeof kPosition);
    std::string body = "\xC0\x80\x61";
    // A full piece of 2000 bytes is declared as 2005 here, while the length Field puts around it
    // is 2010. The cursor, insert and data fields go out together, and Reply moves on after one
    // answer to all three.
    Put16(body, data.size() + kDataLengthExtra);
    body += data;
    return Field(kSetCursorRequest, position) + Field(kInsertRequest, position) +
           Field(kDataInsert, body);
}

// The type of the first structured field of a reply; 0 when it is none of ours.
std::uint16_t ReplyType(std::string_view reply) {
    // The length, the id and the type take five bytes; anything shorter has no type to read.
    if (reply.size() < 5 || static_cast<unsigned char>(reply[2]) != kTransferId) {
        return 0;
    }
    return static_cast<std::uint16_t>((static_cast<unsigned char>(reply[3]) << 8) |
                                      static_cast<unsigned char>(reply[4]));
}

// Host records from the terminal's bytes, as the transfer options make them.
std::string HostContent(const IndFileCommand& command, const std::string& bytes) {
    // Without CRLF the bytes are stored as they came, and LRECL has no effect.
    if (!command.crlf) {
        return bytes;
    }
    std::string content;
    for (std::string line : SplitLines(bytes, EndOfFileMark::Drop)) {
        // The body runs at least once, so an empty line still becomes an empty record. With LRECL
        // 98 a line of 200 bytes gives records of 98, 98 and 4, and a line of exactly 98 gives one
        // record with no empty one after it.
        do {
            const std::size_t take =
                command.lrecl > 0 ? std::min<std::size_t>(line.size(), command.lrecl) : line.size();
            content += line.substr(0, take) + "\n";
            line.erase(0, take);
        } while (!line.empty());
    }
    return content;
}

std::string TerminalContent(const IndFileCommand& command, const std::string& content) {
    if (!command.crlf) {
        return content;
    }
    std::string bytes;
    for (const std::string& record : HostDisk::Records(content)) {
        bytes += record + "\r\n";
    }
    return bytes;
}

} // namespace

bool ParseIndFile(std::string_view command, IndFileCommand& out) {
    const std::size_t paren = command.find('(');
    // When there is no parenthesis, paren is npos and the whole command is taken. The file mode
    // may be left out, which gives four words instead of five; ParseHostFileId decides whether the
    // id will do.
    const std::vector<std::string> words = Words(Upper(command.substr(0, paren)));
    if (words.size() < 4 || words.size() > 5 || words[0] != "IND$FILE" ||
        (words[1] != "PUT" && words[1] != "GET")) {
        return false;
    }
    // From here on `out` is overwritten even if the command is refused later, so it should be used
    // only after a true result.
    out = IndFileCommand{};
    out.put = words[1] == "PUT";
    std::string id = words[2] + " " + words[3] + (words.size() == 5 ? " " + words[4] : "");
    if (!ParseHostFileId(id, out.file)) {
        return false;
    }
    if (paren == std::string_view::npos) {
        return true;
    }
    const std::vector<std::string> options = Words(Upper(command.substr(paren + 1)));
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string& option = options[i];
        const bool hasValue = i + 1 < options.size();
        if (option == "ASCII") {
            out.ascii = true;
        } else if (option == "CRLF") {
            out.crlf = true;
        } else if (option == "APPEND") {
            out.append = true;
        } else if (option == "LRECL" && hasValue) {
            const std::string& n = options[++i];
            // At most five digits are let through, so std::stoi cannot overflow. Zero is refused
            // because HostContent uses an lrecl of 0 for no limit.
            if (n.empty() || n.size() > 5 ||
                n.find_first_not_of("0123456789") != std::string::npos || std::stoi(n) == 0) {
                return false;
            }
            out.lrecl = std::stoi(n);
        } else if ((option == "RECFM" || option == "BLKSIZE") && hasValue) {
            ++i;
        } else if (option != ")") {
            // An option that needs a value but stands last, such as a closing LRECL, also ends up
            // here and refuses the command.
            return false;
        }
    }
    return true;
}

std::string DftTransfer::Start(std::string_view command) {
    data_.clear();
    sent_ = 0;
    record_ = 0;
    message_.clear();
    // A bad command or an absent host file skips the data file altogether: Finish opens the
    // message file straight away, so the terminal still learns the reason.
    if (!ParseIndFile(command, command_)) {
        return Finish(std::string(kBadCommand));
    }
    if (!command_.put) {
        std::string content;
        if (!disk_.Read(command_.file, content)) {
            return Finish(std::string(kNotFound));
        }
        data_ = TerminalContent(command_, content);
    }
    state_ = State::OpeningData;
    return Open(kDataFileName);
}

std::string DftTransfer::NextInsert() {
    // A file of 4500 bytes goes out as 2000, 2000 and 500. Callers first check that something is
    // left, as this would otherwise send an empty insert.
    const std::size_t take = std::min(kDftChunk, data_.size() - sent_);
    const std::string out = Insert(std::string_view(data_).substr(sent_, take));
    sent_ += take;
    return out;
}

// The data file is closed; the message file carries `message`.
std::string DftTransfer::Finish(std::string message) {
    message_ = std::move(message);
    state_ = State::OpeningMessage;
    return Open(kMessageFileName);
}

std::string DftTransfer::Reply(std::string_view reply) {
    const std::uint16_t type = ReplyType(reply);
    // The low byte alone is compared, so 0x4608 counts as a failure just as 0x0008 does.
    const bool failed = type != 0 && (type & 0xFF) == kErrorReplyType;
    switch (state_) {
    case State::OpeningData:
        if (type != kOpenReply) {
            state_ = State::Done; // the terminal refused its file
            message_ = std::string(kTerminalFailed);
            return "";
        }
        if (command_.put) {
            state_ = State::Getting;
            return Field(kGetRequest, "\x01\x04\x00\x80");
        }
        state_ = State::Inserting;
        // An empty host file has nothing to insert, so the state moves on to closing within the
        // expression and the close is sent at once.
        return sent_ < data_.size() ? NextInsert()
                                    : (state_ = State::ClosingData, Field(kCloseRequest, ""));
    case State::Getting:
        if (type == kGetReply && reply.size() >= kGetReplyData) {
            const std::size_t length =
                (static_cast<unsigned char>(reply[kGetReplyDataHeader + 3]) << 8 |
                 static_cast<unsigned char>(reply[kGetReplyDataHeader + 4]));
            // A declared length of 85 means 80 bytes of data. One below 5 counts as none, since
            // the unsigned subtraction would wrap round to a huge number.
            const std::size_t bytes = length >= kDataLengthExtra ? length - kDataLengthExtra : 0;
            data_.append(
                reply.substr(kGetReplyData, std::min(bytes, reply.size() - kGetReplyData)));
            return Field(kGetRequest, "\x01\x04\x00\x80");
        }
        // End of the terminal's file (or its error): closed either way.
        state_ = State::ClosingData;
        // A failure reply to a Get is how the end of the file shows, so it leaves message_ empty
        // and the write goes ahead. Any other unexpected answer sets the message, which keeps the
        // incomplete data off the disk.
        if (!failed) {
            message_ = std::string(kTerminalFailed);
        }
        return Field(kCloseRequest, "");
    case State::Inserting:
        if (type != kInsertReply) {
            message_ = std::string(kTerminalFailed);
            state_ = State::ClosingData;
            return Field(kCloseRequest, "");
        }
        if (sent_ < data_.size()) {
            return NextInsert();
        }
        state_ = State::ClosingData;
        return Field(kCloseRequest, "");
    case State::ClosingData:
        // A message set earlier means the transfer has already failed, so it is passed on and the
        // disk is left alone. What the terminal answers to the close is not looked at.
        if (!message_.empty()) {
            return Finish(message_);
        }
        if (command_.put &&
            !disk_.Write(command_.file, HostContent(command_, data_), command_.append)) {
            return Finish(std::string(kNotWritten));
        }
        return Finish(std::string(kComplete));
    case State::OpeningMessage:
        if (type != kOpenReply) {
            state_ = State::Done;
            return "";
        }
        state_ = State::InsertingMessage;
        // The $ is added just for sending; message() gives the text without it.
        return Insert(message_ + "$");
    case State::InsertingMessage:
        // The terminal ends the transfer with the message; nothing is closed.
    case State::Done:
        state_ = State::Done;
        return "";
    }
    return "";
}

} // namespace hostsim
