#pragma once
// The host's file-transfer program: Send File (PC to host) and Receive File
// (host to PC) with the options ASCII, CRLF, LRECL n and APPEND.

#include "standins/hostsim/host_disk.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace hostsim {

inline constexpr std::int16_t kTransferComplete = 3;
inline constexpr std::int16_t kTransferParameterError = 2;
inline constexpr std::int16_t kTransferSessionUnknown = 1;
inline constexpr std::int16_t kTransferFileError = 9;

struct TransferRequest {
    std::string pcFile; // as given (a DOS path)
    char session = 0;
    HostFileId hostFile;
    bool ascii = false;
    bool crlf = false;
    bool append = false;
    int lrecl = 0; // 0: records are not cut
};

// "C:\DIR\FILE.EXT A:FN FT FM ( ASCII CRLF LRECL 98 APPEND".
bool ParseTransfer(std::string_view parameter, TransferRequest& request);

// Where a PC file name lies on this machine (DOS paths through the drive map).
bool PcHostPath(const std::string& pcFile, std::string& hostPath);

std::int16_t SendFile(const HostDisk& disk, const TransferRequest& request);
std::int16_t ReceiveFile(const HostDisk& disk, const TransferRequest& request);

} // namespace hostsim
