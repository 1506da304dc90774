// TVRECVR: receives one host file (HLLAPI Receive File) for the program
// that started it, and reports the result through the transfer handshake.
//
//   TVRECVR terminal-type pc-file session:host-name host-type host-mode (options

#include "hostlib/hllapi.h"
#include "transfer/transfer_program.h"

#include <cstdio>
#include <string>

namespace {

constexpr int kArguments = 5;
// The receive parameter ends in nine blanks after the last word's blank.
constexpr const char* kParameterTail = "         ";

constexpr const char* kHelp =
    "usage: tvrecvr terminal-type pc-file session:host-name host-type host-mode (options\n"
    "Receives one host file through HLLAPI Receive File, for the download program\n"
    "that started it, and reports the result in the shared block\n"
    "\\SHAREMEM\\TVRECVR.MEM, clearing the semaphore \\sem\\tvrecvr.sem.\n"
    "A terminal type beginning with T uses RELAYH32, any other EMUHLL16.\n"
    "Exit status: 3 received; 37, 38 no HLLAPI library; 79 the transfer failed;\n"
    "91, 92 no starter; 95 name too long; 99 syntax.\n";

// The words from the second on, each followed by a blank, then the tail;
// at most 255 characters.
std::string ReceiveParameter(int argc, char** argv) {
    std::string parameter;
    for (int i = 2; i < argc; ++i) {
        parameter += std::string(argv[i]) + " ";
    }
    parameter += kParameterTail;
    return parameter.substr(0, hostlib::kMaxTransferParameter);
}

int Receive(transfer::TransferSide& side, int argc, char** argv) {
    // 4. The name must fit the HLLAPI parameter.
    const std::string pcFile = argv[2];
    if (pcFile.size() > hostlib::kMaxTransferFileName) {
        std::printf("\nError: filename %s length exceeds 88 characters, which is the max allowed "
                    "in the HLLAPI interface.\n",
                    pcFile.c_str());
        return side.Finish(hostlib::kTransferNameTooLong);
    }
    // 5. The parameter.
    const std::string parameter = ReceiveParameter(argc, argv);
    std::printf("Issuing: RECEIVE %s\n", parameter.c_str());
    // 6. Bind HLLAPI.
    if (const int failure = transfer::BindForTerminalType(argv[1]); failure != 0) {
        return side.Finish(failure);
    }
    // 7.-8. Receive.
    const int rc = transfer::CallTransfer(hostlib::kReceiveFile, parameter);
    if (rc == 3 || rc == 4) {
        std::printf("Download of %s successful.\n", pcFile.c_str());
        return side.Finish(hostlib::kTransferComplete);
    }
    std::printf("Error %d downloading %s\n", rc, pcFile.c_str());
    return side.Finish(hostlib::kTransferFailed);
}

} // namespace

int main(int argc, char** argv) {
    if (transfer::AsksForHelp(argc, argv)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    transfer::TransferSide side;
    // 1. The starter's semaphore.
    if (const platform::Rc rc = side.OpenSemaphore(hostlib::kReceiveTransfer);
        rc != platform::kOk) {
        std::printf("Error; RC= %d opening semaphore \\sem\\tvrecvr.sem\n", rc);
        return hostlib::kTransferSemaphoreUnopened;
    }
    // 2. The result block, before the arguments are looked at, so that a
    //    syntax error reaches the starter too.
    if (const platform::Rc rc = side.AttachBlock(hostlib::kReceiveTransfer); rc != platform::kOk) {
        std::printf("Error; RC= %d getting shared memory \\SHAREMEM\\TVRECVR.MEM\n", rc);
        return hostlib::kTransferBlockUnattached;
    }
    // 3. At least the five arguments.
    if (argc - 1 < kArguments) {
        std::printf("\nTVRECVR - Download a file from QZ using Halvar Emulink EHLLAPI calls\n\n");
        std::printf("Syntax: TVRECVR 3270_emul_name d:\\path\\fn.ext sess:qz_fn qz_ft fm "
                    "(options\n\n");
        std::printf("TVRECVR only works with programs (TVDNLOAD) that open the correct "
                    "semaphores.\n");
        std::printf("You must have a 3270 session running, logged on to QZ.\n\n");
        return side.Finish(hostlib::kTransferSyntax);
    }
    return Receive(side, argc, argv);
}
