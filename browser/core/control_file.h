#pragma once
// The control file TALVORN.CTL and the fora server path in force.
//
// The control file names the default fora server, a pair of texts that turns
// the paths of registered fora into paths on another server, the host-side
// names of the conferences and the host type.  Its values are process-wide and
// are read once at start-up.

#include <array>
#include <string>
#include <string_view>

namespace browser {

constexpr int kControlLineLength = 254; // longer lines are read in pieces of this size
constexpr int kForaServerPathLength = 255;
constexpr int kHostServerSlots = 20;  // size of the host server table
constexpr int kHostServersUsed = 19;  // entries ever stored in it
constexpr int kHostServerLength = 49; // characters kept of one entry
constexpr int kHostTypeLength = 9;    // characters kept of the host type
constexpr const char* kDefaultHostType = "QZ";
constexpr const char* kControlFileName = "TALVORN.CTL";

struct ControlFileData {
    std::string ForaServerPath; // fora server path in force
    std::string ReplaceOld;     // registered-fora path replacement: old text
    std::string ReplaceNew;     // ... and the text that replaces it
    std::array<std::string, kHostServerSlots> HostServers;
    int HostServerCount = 0;
    std::string HostType = kDefaultHostType;
};

// The process-wide values.  Touched by the window thread only.
ControlFileData& ControlData();

// Parses the text of a control file into data: resets the host server table
// and the host type first, then applies every statement.  The first
// FORASERVER value (up to its first "|", at most capacity characters) goes to
// serverPathOut.  Returns true when a FORASERVER line was seen.
bool ParseControlText(std::string_view text, ControlFileData& data, std::string& serverPathOut,
                      std::size_t capacity);

// Finds a file the way the control file is found: a name with a drive must
// exist and is taken as it stands (upper-cased); any other name is searched in
// the current directory and along DPATH, then along PATH; a name that starts
// with "\" is searched from the root of the current drive.  result receives at
// most capacity - 1 characters.
bool FindOnPath(std::string_view name, std::string& result, std::size_t capacity);

// Finds, opens and parses the control file into data.  Returns 1 when a
// FORASERVER line was found, else 0; changes nothing when the file cannot be
// found or opened.
int ReadControlFile(ControlFileData& data, std::string& serverPathOut, std::size_t capacity);

// Picks the fora server path in force: ForaListPath of the user profile when
// it is there, else the first FORASERVER of the control file.  Also loads the
// rest of the control file into data.
void ChooseForaServerPath(ControlFileData& data);

} // namespace browser
