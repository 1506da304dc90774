// TVSENDR: sends one PC file to the host (HLLAPI Send File) for the program
// that started it, and reports the result through the transfer handshake.
//
//   TVSENDR terminal-type pc-file host-file-name host-file-type session

#include "hostlib/hllapi.h"
#include "platform/dosfs.h"
#include "transfer/transfer_program.h"

#include <cstdio>
#include <string>

namespace {

// Counted without the program name, hence the argc - 1 in main.
constexpr int kArguments = 5;
// What is kept of each argument.
constexpr std::size_t kTerminalTypeLength = 19;
// Longer names are cut without a message: LONGFILENAME becomes LONGFILEN.
constexpr std::size_t kHostNameLength = 9;
constexpr std::size_t kHostTypeLength = 9;

constexpr const char* kHelp =
    "usage: tvsendr terminal-type pc-file host-file-name host-file-type session\n"
    "Sends one PC file to the host through HLLAPI Send File, for the upload\n"
    "program that started it, and reports the result in the shared block\n"
    "\\SHAREMEM\\TVSENDR.MEM, clearing the semaphore \\sem\\tvsendr.sem.\n"
    "A terminal type beginning with T uses RELAYH32, any other EMUHLL16.\n"
    "Exit status: 3 sent; 28 the file cannot be read; 37, 38 no HLLAPI library;\n"
    "79 the transfer failed; 91, 92 no starter; 95 name too long; 99 syntax.\n";

// The command line as the transfer uses it. The PC file is kept whole because its length has been
// checked by then; the names are cut to the lengths above.
struct Arguments {
    std::string terminalType;
    std::string pcFile;
    std::string hostName;
    std::string hostType;
    char session = 'A';
};

// Reads argv[1] to argv[5], so main must have counted the arguments first.
Arguments Keep(char** argv) {
    Arguments a;
    a.terminalType = std::string(argv[1]).substr(0, kTerminalTypeLength);
    a.pcFile = argv[2];
    a.hostName = std::string(argv[3]).substr(0, kHostNameLength);
    a.hostType = std::string(argv[4]).substr(0, kHostTypeLength);
    // Only the first character counts: A and A: choose the same session.
    a.session = argv[5][0];
    return a;
}

// Opens the file just to see whether it can be read, so that a missing file gets its own code
// instead of the general transfer failure.
bool Readable(const std::string& dosPath) {
    platform::File file;
    return platform::OpenFile(dosPath, platform::OpenMode{}, file) == platform::kOk;
}

// Needs an attached side and five arguments. Each return goes through Finish, because the starter
// waits until the semaphore is cleared.
int Send(transfer::TransferSide& side, char** argv) {
    // 4. The name must fit the HLLAPI parameter.
    if (std::string(argv[2]).size() > hostlib::kMaxTransferFileName) {
        std::printf("\nError: filename %s length exceeds 88 characters, which is the max allowed "
                    "in the HLLAPI interface.\n",
                    argv[2]);
        return side.Finish(hostlib::kTransferNameTooLong);
    }
    // 5.-6. Keep the arguments; the file must be readable.
    const Arguments a = Keep(argv);
    if (!Readable(a.pcFile)) {
        std::printf("Unable to open %s\n", a.pcFile.c_str());
        return side.Finish(hostlib::kTransferPcFileUnreadable);
    }
    // 7. Bind HLLAPI.
    if (const int failure = transfer::BindForTerminalType(a.terminalType); failure != 0) {
        return side.Finish(failure);
    }
    // 8. The session must be free for the transfer.
    std::printf("Disconnecting Presentation Space\n");
    hostlib::CallHllapi(hostlib::kDisconnectPresentationSpace);
    // Code 1 means that no presentation space was connected, which serves the transfer as well as
    // 0.
    if (hostlib::CallState().returnCode > 1) {
        std::printf("Error %d disc 3270 PS before SEND %s", hostlib::CallState().returnCode,
                    a.pcFile.c_str());
        return side.Finish(hostlib::kTransferFailed);
    }
    // 9.-10. Send.
    char parameter[hostlib::kMaxTransferParameter + 1];
    // With the longest accepted name the text has 89 + 1 + 2 + 9 + 1 + 9 + 26 = 137 characters,
    // well within the 255 allowed, so nothing is cut. An example is C:\A.TMP A:MYNOTES APPEND A3
    // (ASCII CRLF LRECL 256 with a blank at the end.
    std::snprintf(parameter, sizeof parameter, "%s %c:%s %s A3 (ASCII CRLF LRECL 256 ",
                  a.pcFile.c_str(), a.session, a.hostName.c_str(), a.hostType.c_str());
    std::printf("SEND %s\n", parameter);
    const int rc = transfer::CallTransfer(hostlib::kSendFile, parameter);
    // Send File reports a completed transfer as 3 or 4. The 0 that CallTransfer presets therefore
    // counts as a failure if the call leaves it unchanged.
    if (rc == 3 || rc == 4) {
        std::printf("Upload of %s successful.\n", a.pcFile.c_str());
        return side.Finish(hostlib::kTransferComplete);
    }
    // The HLLAPI code appears only on the console; the starter gets the general failure code.
    std::printf("Error %d uploading %s\n", rc, a.pcFile.c_str());
    return side.Finish(hostlib::kTransferFailed);
}

} // namespace

int main(int argc, char** argv) {
    // Answered before the semaphore is touched, so the usage text can be had without a starter.
    if (transfer::AsksForHelp(argc, argv)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    transfer::TransferSide side;
    // 1. The starter's semaphore.
    if (const platform::Rc rc = side.OpenSemaphore(hostlib::kSendTransfer); rc != platform::kOk) {
        std::printf("Error; RC= %d opening semaphore \\sem\\tvsendr.sem\n", rc);
        // Returns without Finish, as there is no open semaphore to clear and no block to write to.
        return hostlib::kTransferSemaphoreUnopened;
    }
    // 2. The result block.
    if (const platform::Rc rc = side.AttachBlock(hostlib::kSendTransfer); rc != platform::kOk) {
        std::printf("Error; RC= %d getting shared memory \\SHAREMEM\\TVSENDR.MEM\n", rc);
        // AttachBlock has already cleared the semaphore, so the starter is not left waiting.
        return hostlib::kTransferBlockUnattached;
    }
    // 3. Exactly the five arguments.
    if (argc - 1 < kArguments) {
        std::printf("\nSyntax: TVSENDR 3270_emul_name fn.ext qz_fn qz_ft session\n\n");
        std::printf("You must have a 3270 session running, logged on to QZ.\n\n");
        // The block is attached by now, so the starter learns of the syntax error as well.
        return side.Finish(hostlib::kTransferSyntax);
    }
    // Arguments after the fifth are not read.
    return Send(side, argv);
}
