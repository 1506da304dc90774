// The host side of structured-field transfers, driven with the replies a
// terminal gives, and the IND$FILE command line it reads.

#include "standins/hostsim/dft.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using hostsim::DftTransfer;
using hostsim::HostDisk;
using hostsim::IndFileCommand;

// Built from a list of bytes, not a string literal, because the replies hold zero bytes, at which
// a plain C string would end.
std::string Bytes(std::initializer_list<unsigned char> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Get picks its reply by the type of the record it answers: this one for 0x0012, kCloseReply for
// 0x4112, kInsertReply for the rest.
const std::string kOpenReply = Bytes({0x00, 0x05, 0xD0, 0x00, 0x09});
const std::string kCloseReply = Bytes({0x00, 0x05, 0xD0, 0x41, 0x09});
const std::string kInsertReply =
    Bytes({0x00, 0x0B, 0xD0, 0x47, 0x05, 0x63, 0x06, 0x00, 0x00, 0x00, 0x01});
const std::string kEndOfFile = Bytes({0x00, 0x09, 0xD0, 0x46, 0x08, 0x69, 0x04, 0x22, 0x00});

// A Get reply carrying `data`.
std::string GetReply(const std::string& data) {
    // The first two bytes are placeholders; the total length, which counts them too, replaces them
    // once the data is in place.
    std::string out =
        Bytes({0x00, 0x00, 0xD0, 0x46, 0x05, 0x63, 0x06, 0x00, 0x00, 0x00, 0x01, 0xC0, 0x80, 0x61});
    // The five extra bytes are the last three of the prefix above and this length itself: "ab"
    // with CR LF gives 9 here and 20 for the whole reply.
    const std::size_t length = data.size() + 5;
    out += static_cast<char>(length >> 8);
    out += static_cast<char>(length & 0xFF);
    out += data;
    out[0] = static_cast<char>(out.size() >> 8);
    out[1] = static_cast<char>(out.size() & 0xFF);
    return out;
}

// The type of the structured field at `at` of an outbound record.
unsigned Type(const std::string& fields, std::size_t at = 0) {
    // The high byte comes first: 0x47 then 0x04 reads as 0x4704. At least five bytes must follow
    // from `at`.
    return static_cast<unsigned char>(fields[at + 3]) << 8 |
           static_cast<unsigned char>(fields[at + 4]);
}

// The data of every Data Insert in `fields`.
std::string Inserted(const std::string& fields) {
    std::string data;
    // Fields lie end to end and each length counts its whole field, so adding it leads to the next
    // one. The loop stops when fewer than the five bytes Type reads are left, and at once for an
    // empty record.
    for (std::size_t at = 0; at + 5 <= fields.size();) {
        const std::size_t length = static_cast<unsigned char>(fields[at]) << 8 |
                                   static_cast<unsigned char>(fields[at + 1]);
        if (Type(fields, at) == 0x4704) {
            // Ten bytes precede the data, so a field of length 14 yields four.
            data += fields.substr(at + 10, length - 10);
        }
        at += length;
    }
    return data;
}

class DftTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a directory named after itself. What an aborted run left there is removed
        // first, since the tests compare whole files and one expects an empty directory.
        root = fs::temp_directory_path() /
               ("dft-test-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    // Runs a GET to its end; the data inserted and the closing message.
    std::string Get(const std::string& command, std::string& message, int& inserts) {
        HostDisk disk(root.string());
        DftTransfer transfer(disk);
        std::string out = transfer.Start(command);
        std::string data;
        inserts = 0;
        while (!transfer.Done()) {
            if (Type(out) == 0x0012) {
                out = transfer.Reply(kOpenReply);
            } else if (Type(out) == 0x4112) {
                out = transfer.Reply(kCloseReply);
            } else {
                // The closing message travels in a Data Insert as well, so once the transfer has
                // its message, inserts are answered but neither collected nor counted. `message`
                // must come in empty, or nothing is collected at all.
                if (message.empty() && transfer.message().empty()) {
                    data += Inserted(out);
                    ++inserts;
                }
                out = transfer.Reply(kInsertReply);
            }
        }
        message = transfer.message();
        return data;
    }

    fs::path root;
};

TEST(ParseIndFileTest, CommandLines) {
    // The rows mark the edges: LRECL 99999 is taken while 100000, 0 and a missing number are
    // refused, and a line without LRECL gives 0. Lower case is accepted and the name comes out in
    // upper case.
    struct Case {
        const char* line;
        bool ok;
        bool put;
        const char* name;
        bool crlf;
        bool append;
        int lrecl;
    } cases[] = {
        {"IND$FILE PUT MYNOTES APPEND A (ASCII CRLF LRECL 98 APPEND", true, true, "MYNOTES", true,
         true, 98},
        {"ind$file get lastappd now a (ascii crlf", true, false, "LASTAPPD", true, false, 0},
        {"IND$FILE GET LASTAPPD NOW", true, false, "LASTAPPD", false, false, 0},
        {"IND$FILE PUT X Y A (ASCII CRLF RECFM V LRECL 99999", true, true, "X", true, false, 99999},
        {"IND$FILE PUT X Y A (LRECL 100000", false, false, "", false, false, 0},
        {"IND$FILE PUT X Y A (LRECL 0", false, false, "", false, false, 0},
        {"IND$FILE PUT X Y A (LRECL", false, false, "", false, false, 0},
        {"IND$FILE PUT X Y A (NOSUCH", false, false, "", false, false, 0},
        {"IND$FILE SEND X Y A", false, false, "", false, false, 0},
        {"IND$FILE PUT ../X Y A", false, false, "", false, false, 0},
        {"IND$FILE PUT X", false, false, "", false, false, 0},
    };
    for (const Case& c : cases) {
        IndFileCommand command;
        ASSERT_EQ(hostsim::ParseIndFile(c.line, command), c.ok) << c.line;
        // For a refused line only the result is compared; the remaining columns of its row are
        // fillers.
        if (c.ok) {
            EXPECT_EQ(command.put, c.put) << c.line;
            EXPECT_EQ(command.file.name, c.name) << c.line;
            EXPECT_EQ(command.crlf, c.crlf) << c.line;
            EXPECT_EQ(command.append, c.append) << c.line;
            EXPECT_EQ(command.lrecl, c.lrecl) << c.line;
        }
    }
}

TEST_F(DftTest, PutStoresRecordsCutAtTheRecordLengthAndAppends) {
    HostDisk disk(root.string());
    std::ofstream(root / "X.Y.A") << "old\n";
    DftTransfer transfer(disk);
    EXPECT_EQ(Type(transfer.Start("IND$FILE PUT X Y A (ASCII CRLF LRECL 5 APPEND")), 0x0012u);
    EXPECT_EQ(Type(transfer.Reply(kOpenReply)), 0x4611u); // get
    // A record of exactly five, one of six (cut), then one more piece.
    EXPECT_EQ(Type(transfer.Reply(GetReply("12345\r\n123456\r\n"))), 0x4611u);
    EXPECT_EQ(Type(transfer.Reply(GetReply("ab\r\n"))), 0x4611u);
    EXPECT_EQ(Type(transfer.Reply(kEndOfFile)), 0x4112u);  // close
    EXPECT_EQ(Type(transfer.Reply(kCloseReply)), 0x0012u); // the message file
    EXPECT_EQ(transfer.message(), "TRANS03 File transfer complete");
    EXPECT_EQ(Inserted(transfer.Reply(kOpenReply)), "TRANS03 File transfer complete$");
    EXPECT_EQ(transfer.Reply(kInsertReply), "");
    EXPECT_TRUE(transfer.Done());
    std::string stored;
    ASSERT_TRUE(disk.Read({"X", "Y", 'A'}, stored));
    // Record length 5 leaves "12345" whole and splits "123456" into "12345" and "6"; the old
    // record stays in front because of APPEND.
    EXPECT_EQ(stored, "old\n12345\n12345\n6\nab\n");
}

TEST_F(DftTest, GetInsertsChunksUpToTheLimitWithCrLf) {
    // Sent with CR LF the records are 2000, 2001 and 4001 bytes long; with up to 2000 bytes in an
    // insert that makes 1, 2 and 3 inserts.
    struct Case {
        std::size_t recordBytes; // with its line feed
        int inserts;
    } cases[] = {{1999, 1}, {2000, 2}, {4000, 3}}; // CR LF adds a byte per record
    for (const Case& c : cases) {
        std::ofstream(root / "BIG.FILE.A", std::ios::trunc)
            << std::string(c.recordBytes - 1, 'x') << "\n";
        std::string message;
        int inserts = 0;
        const std::string data = Get("IND$FILE GET BIG FILE A (ASCII CRLF", message, inserts);
        EXPECT_EQ(data, std::string(c.recordBytes - 1, 'x') + "\r\n") << c.recordBytes;
        EXPECT_EQ(inserts, c.inserts) << c.recordBytes;
        EXPECT_EQ(message, "TRANS03 File transfer complete");
    }
}

TEST_F(DftTest, HostSideFailuresEndWithTheirMessageAndWriteNothing) {
    struct Case {
        const char* command;
        const char* message;
    } cases[] = {
        {"IND$FILE GET NOSUCH FILE A (ASCII CRLF",
         "TRANS34 Host file not found; transfer canceled"},
        {"IND$FILE PUT BAD..NAME FILE A",
         "TRANS15 Required parameter missing or wrong; transfer canceled"},
    };
    for (const Case& c : cases) {
        HostDisk disk(root.string());
        DftTransfer transfer(disk);
        // A command that fails on the host goes straight to the message file, with no data file
        // opened or closed before it.
        EXPECT_EQ(Type(transfer.Start(c.command)), 0x0012u) << c.command; // the message file
        EXPECT_EQ(Inserted(transfer.Reply(kOpenReply)), std::string(c.message) + "$");
        EXPECT_EQ(transfer.Reply(kInsertReply), "");
        EXPECT_TRUE(transfer.Done());
    }
    EXPECT_TRUE(fs::is_empty(root));
}

TEST_F(DftTest, TerminalThatRefusesItsFileEndsThePutWithoutAFile) {
    HostDisk disk(root.string());
    DftTransfer transfer(disk);
    transfer.Start("IND$FILE PUT X Y A (ASCII CRLF");
    // An empty answer together with Done means the dialogue ends at once: no Get follows and no
    // message is sent.
    EXPECT_EQ(transfer.Reply(Bytes({0x00, 0x09, 0xD0, 0x00, 0x08, 0x69, 0x04, 0x01, 0x00})), "");
    EXPECT_TRUE(transfer.Done());
    EXPECT_FALSE(fs::exists(root / "X.Y.A"));
}

} // namespace
