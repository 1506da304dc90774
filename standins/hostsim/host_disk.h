#pragma once
// The host disk: files named by file name, file type and file mode ("LASTAPPD
// NOW A").  A file is kept as "FN.FT.M" in the disk directory, M being the
// mode letter (the mode number is accepted and not kept).  Text files hold
// one record per line, each ended by LF.

#include <string>
#include <string_view>
#include <vector>

namespace hostsim {

struct HostFileId {
    std::string name; // upper case, 1-8 characters
    std::string type; // upper case, 1-8 characters
    char mode = 'A';
};

// Parses "FN FT FM" (blank separated, the mode may be left out: A).  Only
// letters, digits and $#@_+- are file name characters, so a host file name
// can never reach outside the disk directory.
bool ParseHostFileId(std::string_view text, HostFileId& id);
bool ValidHostName(std::string_view word);

class HostDisk {
public:
    explicit HostDisk(std::string directory);

    std::string PathOf(const HostFileId& id) const;
    bool Exists(const HostFileId& id) const;
    bool Read(const HostFileId& id, std::string& bytes) const;
    bool Write(const HostFileId& id, std::string_view bytes, bool append = false) const;
    bool Erase(const HostFileId& id) const;

    // Records of a text file (the LF-ended lines).
    static std::vector<std::string> Records(std::string_view bytes);

private:
    std::string directory_;
};

} // namespace hostsim
