/*
 * Parses the parameter of a file transfer and carries the transfer out between a PC file and the
 * host disk. ParseTransfer fills a TransferRequest; SendFile and ReceiveFile then work from that
 * request and answer with a kTransfer code. Both read their whole source into memory before they
 * open or write the target, so a source that cannot be read leaves the target as it was.
 */
#include "standins/hostsim/transfer.h"

#include "platform/dosfs.h"
#include "standins/hostsim/text.h"

#include <cctype>
#include <fstream>
#include <vector>

namespace hostsim {
namespace {} // namespace

// Options only switch fields on or set them, so the caller passes a fresh request; after false it
// may be partly filled.
bool ParseTransfer(std::string_view parameter, TransferRequest& request) {
    const std::size_t paren = parameter.find('(');
    const std::vector<std::string> files = Words(parameter.substr(0, paren));
    if (files.size() < 3 || files.size() > 4) {
        return false;
    }
    request.pcFile = files[0];
    std::string hostName = files[1];
    const std::size_t colon = hostName.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    // The session is exactly one letter, so the colon must be the second character: A:NOTES
    // passes, while :NOTES and AB:NOTES are refused.
    if (colon != 1 || !std::isalpha(static_cast<unsigned char>(hostName[0]))) {
        return false;
    }
    request.session = static_cast<char>(std::toupper(static_cast<unsigned char>(hostName[0])));
    std::string hostId = hostName.substr(colon + 1) + " " + files[2];
    if (files.size() == 4) {
        hostId += " " + files[3];
    }
    if (!ParseHostFileId(hostId, request.hostFile)) {
        return false;
    }
    if (paren == std::string_view::npos) {
        return true;
    }
    const std::vector<std::string> options = Words(parameter.substr(paren + 1));
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string option = Upper(options[i]);
        if (option == "ASCII") {
            request.ascii = true;
        } else if (option == "CRLF") {
            request.crlf = true;
        } else if (option == "APPEND") {
            request.append = true;
        } else if (option == "LRECL" && i + 1 < options.size()) {
            const std::string& n = options[++i];
            // At most five digits keep std::stoi within range, and zero is refused because 0 in
            // the request means that records are not cut.
            if (n.empty() || n.size() > 5 ||
                n.find_first_not_of("0123456789") != std::string::npos || std::stoi(n) == 0) {
                return false;
            }
            request.lrecl = std::stoi(n);
        } else if (option == ")") {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

bool PcHostPath(const std::string& pcFile, std::string& hostPath) {
    return platform::HostPath(pcFile, hostPath) == platform::kOk;
}

std::int16_t SendFile(const HostDisk& disk, const TransferRequest& request) {
    std::string hostPath;
    std::string bytes;
    if (!PcHostPath(request.pcFile, hostPath) || !ReadWholeFile(hostPath, bytes)) {
        return kTransferFileError;
    }
    std::string content;
    if (request.crlf) {
        for (std::string line : SplitLines(bytes, EndOfFileMark::Drop)) {
            // A record longer than the record length goes on in the next record.
            do {
                // With LRECL 98 a line of 200 characters becomes records of 98, 98 and 4. The loop
                // tests at its end, so an empty line still yields one empty record.
                const std::size_t take = request.lrecl > 0
                                             ? std::min<std::size_t>(line.size(), request.lrecl)
                                             : line.size();
                content += line.substr(0, take) + "\n";
                line.erase(0, take);
            } while (!line.empty());
        }
    } else {
        content = bytes;
    }
    if (!disk.Write(request.hostFile, content, request.append)) {
        return kTransferFileError;
    }
    return kTransferComplete;
}

std::int16_t ReceiveFile(const HostDisk& disk, const TransferRequest& request) {
    std::string content;
    if (!disk.Read(request.hostFile, content)) {
        return kTransferFileError;
    }
    std::string bytes;
    if (request.crlf) {
        for (const std::string& record : HostDisk::Records(content)) {
            bytes += record + "\r\n";
        }
    } else {
        bytes = content;
    }
    std::string hostPath;
    if (!PcHostPath(request.pcFile, hostPath)) {
        return kTransferFileError;
    }
    std::ofstream out(hostPath,
                      std::ios::binary | (request.append ? std::ios::app : std::ios::trunc));
    if (!out) {
        return kTransferFileError;
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed write leaves the stream in its error state, so this one test covers both the write
    // and the flush.
    return out.flush() ? kTransferComplete : kTransferFileError;
}

} // namespace hostsim
