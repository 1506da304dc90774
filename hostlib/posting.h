#pragma once
// Posting an append: the append file is stripped down to the text the host
// conference takes ($$APP$$.TMP beside it), the text is uploaded to the
// user's host disk (through TVSENDR, or in-process when that program is
// missing), the conference service's KONFEX command appends it to the
// forum, and the append file moves into the POSTED sub-directory.
// OpenConference brings the host screen to a command line for each host
// type and is also used by the download side.

#include "hostlib/upload_text.h"
#include "winsys/types.h"

#include <cstdint>
#include <string>

namespace hostlib {

// Host types.  A host type is recognised by containing the word, so
// QUARNETTC is a QUARNET host too.
inline constexpr const char* kHostQz = "QZ";
inline constexpr const char* kHostQuarnet = "QUARNET";
inline constexpr const char* kHostQuarnetTc = "QUARNETTC";
inline constexpr const char* kHostDial = "DIALQRN";
bool IsHostType(const std::string& hostType, const char* word);

// Results of PostAppendFile, UploadAndPost and OpenConference.
enum PostResult : std::uint16_t {
    kPosted = 0,
    kPostCancelledEarly = 2,
    kUploadFileUnopened = 28,
    kPostingRefused = 59,
    kUploadFailed = 79,
    kUploadFileUncreated = 87,
    kAppendUnreadable = 88,
    kHostScreenNotReady = 89,
    kScreenSizeUnknown = 98,
    kPostCancelled = 99,
    kAppendInvalid = 99,
};

// The host-screen message (string 134) of the upload and the download
// program; the upload program's is shown unless told otherwise.
inline constexpr const char* kUploadHostScreenText =
    "Unable to connect to proper host screen; possible 3270 or comm error.  If using Quarnet, "
    "ensure that host session is on the Quarnet Main Menu before retrying";
inline constexpr const char* kDownloadHostScreenText =
    "Unable to connect to proper host screen; possible 3270 or comm error.  If using Quarnet, "
    "ensure that the host session is on the Quarnet Main Menu before retrying.";
void SetHostScreenText(std::string text);

// What the host shows while it takes a posting, and what it shows when it
// refuses one (within screen positions 0 to 400).
inline constexpr const char* kPostingAcceptedText = " request for disk";
inline constexpr const char* kPostingRefusedText = " request refused";

// programDirectory ends in '\'; TVSENDR.EXE is looked for there.
std::uint16_t PostAppendFile(winsys::Window dialog, const std::string& appendPath,
                             char sessionLetter, const std::string& hostType,
                             const std::string& programDirectory, const std::string& terminalType);

// patience 3 or 30: the Quarnet menu is awaited for 2 x patience polls.
std::uint16_t OpenConference(winsys::Window dialog, char sessionLetter, const std::string& hostType,
                             int patience);

std::uint16_t UploadAndPost(winsys::Window dialog, const AppendTarget& target,
                            const std::string& uploadFile, char sessionLetter,
                            const std::string& hostType, const std::string& programDirectory,
                            const std::string& terminalType);

} // namespace hostlib
