#include "hostlib/posting.h"

#include "hostlib/hllapi.h"
#include "hostlib/host_session.h"
#include "hostlib/run_transfer.h"
#include "hostlib/transfer_handshake.h"
#include "hostlib/upload_text.h"
#include "hostlib/words.h"
#include "platform/codepage.h"
#include "platform/dosfs.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace hostlib {
namespace {

constexpr const char* kUploadName = "$$APP$$.TMP";
constexpr const char* kPostedDirectory = "POSTED";
constexpr const char* kSenderProgram = "TVSENDR.EXE";

// The append file.
constexpr std::size_t kReadChunk = 4096;

// The host screen.
constexpr int kMenuEnd = 8;
constexpr int kLinkEnd = 20;
constexpr int kStatusArea = 40;
constexpr int kPostingScreenEnd = 400;
constexpr int kAcceptancePolls = 41;
constexpr unsigned long kPollMs = 500;
constexpr unsigned long kDialMenuMs = 1000;
constexpr int kQuarnetPatience = 30;
constexpr int kFirstPatience = 3;

std::string& HostScreenText() {
    static std::string text = kUploadHostScreenText;
    return text;
}

std::string Upper(const std::string& text) {
    return platform::ToUpper(text);
}

std::string Format(const char* format, const std::string& a, const std::string& b = {}) {
    char text[1024];
    std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
    return text;
}

std::string FormatCode(const char* format, int code, const std::string& a) {
    char text[1024];
    std::snprintf(text, sizeof text, format, code, a.c_str());
    return text;
}

bool Cancelled() {
    return CheckCancel() != 0;
}

// Sends each string in turn; kPostCancelled as soon as one was cancelled,
// else 0 (other refusals were reported by SendKeys and do not stop the
// sequence).
std::uint16_t SendAll(winsys::Window dialog, char letter, std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
        if (SendKeys(dialog, k, letter) == kCancelled) {
            return kPostCancelled;
        }
    }
    return 0;
}

// A connect only: 0 and 4 both mean connected.
std::uint16_t ConnectOnly(winsys::Window dialog, char letter) {
    const std::uint16_t rc = SendKeys(dialog, "", letter);
    return rc == 4 ? 0 : rc;
}

bool Shows(winsys::Window dialog, const char* text, int lowest, int highest) {
    return FindString(dialog, text, lowest, highest) != 0;
}

// A failed upload or posting goes to the status line and, since the
// status line is soon written over, to the message box as well.
void ReportFailure(winsys::Window dialog, const std::string& text) {
    ShowStatus(dialog, text);
    ShowProgramMessage(text);
}

std::uint16_t NotReady() {
    ShowProgramMessage(HostScreenText());
    return kHostScreenNotReady;
}

// --- The upload file ------------------------------------------------------------

// Deletes the upload file on every way out once it was made.
class UploadFileRemover {
public:
    explicit UploadFileRemover(std::string path) : path_(std::move(path)) {}
    ~UploadFileRemover() { Remove(); }
    UploadFileRemover(const UploadFileRemover&) = delete;
    UploadFileRemover& operator=(const UploadFileRemover&) = delete;
    void Remove() {
        if (!path_.empty()) {
            platform::DeleteFile(path_);
            path_.clear();
        }
    }

private:
    std::string path_;
};

platform::Rc ReadWhole(const std::string& dosPath, std::string& bytes) {
    platform::File file;
    platform::Rc rc = platform::OpenFile(dosPath, platform::OpenMode{}, file);
    char chunk[kReadChunk];
    for (std::size_t got = 1; rc == platform::kOk && got > 0;) {
        rc = file.read(chunk, sizeof chunk, got);
        bytes.append(chunk, got);
    }
    return rc;
}

// Step 4: copies the lines of the append into the upload file, with a
// look for Cancel between lines.
std::uint16_t CopyForUpload(winsys::Window dialog, std::string_view text, platform::File& out,
                            const std::string& uploadPath, UploadText& upload) {
    std::uint16_t result = 0;
    bool first = true;
    ForEachLine(text, [&](std::string_view line, bool ended) {
        if (!first && Cancelled()) {
            result = kPostCancelledEarly;
            return false;
        }
        first = false;
        const std::string copy = upload.AddLine(line, ended);
        if (UploadText::IsTargetLine(line)) {
            ShowStatus(dialog, upload.target());
        }
        std::size_t written = 0;
        if (const platform::Rc rc = out.write(copy.data(), copy.size(), written);
            rc != platform::kOk) {
            ShowProgramMessage(Format("Error writing temp file %s", uploadPath));
            result = static_cast<std::uint16_t>(rc);
            return false;
        }
        return true;
    });
    return result;
}

// Step 11: the posted file moves into the POSTED sub-directory of its
// directory.  A file that already lies in a POSTED directory (or below one)
// stays where it is.
std::uint16_t MoveToPosted(const std::string& directory, const std::string& name,
                           const std::string& appendPath) {
    const std::string marker = std::string("\\") + kPostedDirectory + "\\";
    if (Upper(directory + "\\").find(marker) != std::string::npos) {
        return kPosted;
    }
    const std::string postedDirectory = directory + "\\" + kPostedDirectory;
    if (!platform::PathExists(postedDirectory)) {
        platform::MakeDir(postedDirectory);
    }
    const std::string destination = postedDirectory + "\\" + name;
    if (const platform::Rc rc = platform::CopyFile(appendPath, destination, true);
        rc != platform::kOk) {
        ShowProgramMessage(Format("Error moving %s to %s", appendPath, destination));
        return static_cast<std::uint16_t>(rc);
    }
    platform::DeleteFile(appendPath);
    return kPosted;
}

// --- Upload -----------------------------------------------------------------------

std::uint16_t UploadInProcess(winsys::Window dialog, const std::string& uploadFile, char letter,
                              const std::string& forum) {
    char parameter[kMaxTransferParameter + 1];
    std::snprintf(parameter, sizeof parameter, "%s %c:%s %s A3 (ASCII CRLF LRECL 98         ",
                  uploadFile.c_str(), letter, forum.c_str(), "APPEND");
    ShowStatus(dialog, parameter);
    HllapiCallState& s = CallState();
    const std::size_t length = std::string_view(parameter).size();
    std::copy(parameter, parameter + length + 1, s.data);
    s.length = static_cast<std::int16_t>(length);
    s.returnCode = 0;
    CallHllapi(kSendFile);
    return static_cast<std::uint16_t>(s.returnCode);
}

std::uint16_t Upload(winsys::Window dialog, const std::string& uploadFile, char letter,
                     const std::string& forum, const std::string& programDirectory,
                     const std::string& terminalType) {
    const std::string sender = programDirectory + kSenderProgram;
    platform::File probe;
    if (platform::OpenFile(sender, platform::OpenMode{}, probe) != platform::kOk) {
        return UploadInProcess(dialog, uploadFile, letter, forum);
    }
    probe.close();
    return RunTransfer(dialog, sender, terminalType,
                       {uploadFile, forum, "APPEND", std::string(1, letter)}, kSendTransfer);
}

// Step 13: paces the host after the posting command was entered.  The host
// shows that it took the request, or that it refused it; a command it
// never took within the polls was refused as well.  A Cancel only cuts the
// pacing short: the command is entered and counts as posted.
bool PostingTaken(winsys::Window dialog) {
    for (int poll = 0; poll < kAcceptancePolls; ++poll) {
        if (Shows(dialog, kPostingAcceptedText, 0, kPostingScreenEnd)) {
            return true;
        }
        if (Shows(dialog, kPostingRefusedText, 0, kPostingScreenEnd)) {
            return false;
        }
        if (Cancelled()) {
            return !Shows(dialog, kPostingRefusedText, 0, kPostingScreenEnd);
        }
        HostPause(kPollMs);
    }
    return false;
}

std::uint16_t CloseDialConference(winsys::Window dialog, char letter) {
    return SendAll(
        dialog, letter,
        {"@y", "@y", "@y", "@y", "@y", "@E", "@3", "@y", "@E", "QZS RQT CONFER ( CLOSE", "@E"});
}

} // namespace

bool IsHostType(const std::string& hostType, const char* word) {
    return hostType.find(word) != std::string::npos;
}

void SetHostScreenText(std::string text) {
    HostScreenText() = std::move(text);
}

std::uint16_t OpenConference(winsys::Window dialog, char letter, const std::string& hostType,
                             int patience) {
    WatchForCancel(dialog);
    // 1. The dial-in service: its main menu, then the conference tool.
    if (IsHostType(hostType, kHostDial)) {
        if (Shows(dialog, "MAIN", 0, kMenuEnd)) {
            return SendAll(dialog, letter, {"@E", "@E", "QZS RQT CONFER ( OPEN", "@E"});
        }
        if (SendAll(dialog, letter, {"@E", "@y", "@3"}) != 0) {
            return kPostCancelled;
        }
        HostPause(kDialMenuMs);
        if (SendAll(dialog, letter,
                    {"@y", "@E", "MAIN", "@E", "@y", "@E", "QZS RQT CONFER ( OPEN", "@E"}) != 0) {
            return kPostCancelled;
        }
        return Shows(dialog, "MAIN", 0, kMenuEnd) ? 0 : NotReady();
    }
    // 2. The Quarnet menu or its link to the host, awaited a while.
    if (IsHostType(hostType, kHostQuarnet)) {
        if (Shows(dialog, "MAIN", 0, kMenuEnd) || Shows(dialog, "LINK", 0, kLinkEnd)) {
            return 0;
        }
        for (int poll = 0; poll < 2 * patience; ++poll) {
            if (Cancelled()) {
                return kPostCancelled;
            }
            HostPause(kPollMs);
            if (Shows(dialog, "MAIN", 0, kMenuEnd) || Shows(dialog, "LINK", 0, kLinkEnd)) {
                return 0;
            }
        }
        return NotReady();
    }
    // 3. A QZ command line shows its status in the last positions.
    if (IsHostType(hostType, kHostQz)) {
        const int size = SessionScreenSize(letter);
        if (size == 0) {
            ShowProgramMessage("Error calculating 3270 presentation space size");
            return kScreenSizeUnknown;
        }
        if (Shows(dialog, "RUNNING", size - kStatusArea, size) ||
            Shows(dialog, "QZ READ", size - kStatusArea, size)) {
            return 0;
        }
        return NotReady();
    }
    return 0;
}

std::uint16_t UploadAndPost(winsys::Window dialog, const AppendTarget& target,
                            const std::string& uploadFile, char letter, const std::string& hostType,
                            const std::string& programDirectory, const std::string& terminalType) {
    WatchForCancel(dialog);
    const bool qz = IsHostType(hostType, kHostQz);
    const bool quarnet = IsHostType(hostType, kHostQuarnet);
    const bool quarnetTc = IsHostType(hostType, kHostQuarnetTc);

    // 1. Connect; every host but Quarnet gets a clear screen.
    std::uint16_t rc = quarnet ? ConnectOnly(dialog, letter) : SendKeys(dialog, "@C", letter);
    if (rc == kCancelled) {
        return kPostCancelled;
    }
    if (rc != 0) {
        return NotReady();
    }
    // 2. A command line.
    if (Cancelled()) {
        return kPostCancelled;
    }
    if (rc = OpenConference(dialog, letter, hostType, kFirstPatience); rc != 0) {
        return rc;
    }
    // 3. Quiet host messages.
    rc = qz ? SendAll(dialog, letter, {"QK SET MSG OFF", "@E", "@C", "@E"})
            : SendAll(dialog, letter, {"@D", "@D"});
    if (rc != 0) {
        return rc;
    }
    // 4. The upload file.
    if (Cancelled()) {
        return kPostCancelled;
    }
    {
        platform::File file;
        if (platform::OpenFile(uploadFile, platform::OpenMode{}, file) != platform::kOk) {
            ShowProgramMessage(Format("Unable to open %s; Upload terminated.", uploadFile));
            return kUploadFileUnopened;
        }
    }
    // 5. The session must be free for the transfer.
    if (Cancelled()) {
        return kPostCancelled;
    }
    CallHllapi(kDisconnectPresentationSpace);
    if (CallState().returnCode >= 2) {
        ShowStatus(dialog, FormatCode("Error %d disc 3270 PS before SEND %s",
                                      CallState().returnCode, uploadFile));
        return kUploadFailed;
    }
    // 6.-7. Upload.
    if (Cancelled()) {
        return kPostCancelled;
    }
    rc = Upload(dialog, uploadFile, letter, target.forumName, programDirectory, terminalType);
    if (rc == kTransferCancelled) {
        return kPostCancelled;
    }
    if (rc != 3 && rc != 4) {
        ReportFailure(dialog, FormatCode("Error %d uploading %s", rc, uploadFile));
        return kUploadFailed;
    }
    // 8.
    ShowStatus(dialog, Format("Upload of %s successful.", uploadFile));
    if (Cancelled()) {
        return kPostCancelled;
    }
    const std::string hostWord3 = Upper(target.hostWords[2]);
    // 9. Quarnet takes host commands after CMD.
    std::string prefix;
    if (quarnet) {
        if (quarnetTc) {
            if (SendAll(dialog, letter, {"@E", "@C", "@C", "@E", "@C"}) != 0) {
                return kPostCancelled;
            }
            if (rc = OpenConference(dialog, letter, hostType, kQuarnetPatience); rc != 0) {
                return rc;
            }
        }
        prefix = "CMD ";
    }
    // 10. The posting command.
    char command[512];
    std::snprintf(command, sizeof command, "%sKONFEX SENDTO  %s %s %s APPEND %s %s         ",
                  prefix.c_str(), target.hostWords[0].c_str(), target.hostWords[1].c_str(),
                  hostWord3.c_str(), target.forumName.c_str(), target.modificationWords.c_str());
    ShowStatus(dialog, command);
    // 11. Back to a command line.
    if (qz && SendAll(dialog, letter, {"@C"}) != 0) {
        return kPostCancelled;
    }
    if (Cancelled() || ConnectOnly(dialog, letter) == kCancelled) {
        return kPostCancelled;
    }
    if (quarnetTc && SendAll(dialog, letter, {"@C", "@C"}) != 0) {
        return kPostCancelled;
    }
    if (Cancelled()) {
        return kPostCancelled;
    }
    if (rc = OpenConference(dialog, letter, hostType, kQuarnetPatience); rc != 0) {
        return rc;
    }
    // 12. Type the command.
    if (SendAll(dialog, letter, {"@D", "@D"}) != 0) {
        return kPostCancelled;
    }
    rc = SendKeys(dialog, command, letter);
    if (rc == kCancelled) {
        return kPostCancelled;
    }
    if (rc != 0) {
        ReportFailure(dialog, FormatCode("Error %d issuing KONFEX APPEND on host for %s FORUM", rc,
                                         target.forumName));
        return kPostingRefused;
    }
    // 13. Enter it; from here on the command is the host's.
    if (Cancelled()) {
        return kPostCancelled;
    }
    rc = SendKeys(dialog, "@E", letter);
    std::uint16_t result = kPosted;
    if (rc != 0) {
        ReportFailure(dialog, FormatCode("Error %d issuing KONFEX APPEND on host for %s FORUM", rc,
                                         target.forumName));
        result = kPostingRefused;
    } else if (!PostingTaken(dialog)) {
        ReportFailure(dialog, FormatCode("Error %d issuing KONFEX APPEND on host for %s FORUM",
                                         kPostingRefused, target.forumName));
        result = kPostingRefused;
    }
    SendKeys(dialog, "@C", letter);
    // 14. The dial-in service's conference tool is closed again.
    if (IsHostType(hostType, kHostDial)) {
        CloseDialConference(dialog, letter);
    }
    return result;
}

std::uint16_t PostAppendFile(winsys::Window dialog, const std::string& appendPath, char letter,
                             const std::string& hostType, const std::string& programDirectory,
                             const std::string& terminalType) {
    WatchForCancel(dialog);
    // 1. Directory, name and the upload file beside the append.
    const std::size_t slash = appendPath.rfind('\\');
    const std::string directory = slash == std::string::npos ? "" : appendPath.substr(0, slash);
    const std::string name = slash == std::string::npos ? appendPath : appendPath.substr(slash + 1);
    const std::string uploadFile = directory.empty() ? kUploadName : directory + "\\" + kUploadName;

    // 2. The append.
    std::string text;
    if (ReadWhole(appendPath, text) != platform::kOk) {
        ShowProgramMessage(Format("Unable to read append file %s", appendPath));
        return kAppendUnreadable;
    }
    // 3. The upload file, removed again on every way out.
    platform::File out;
    platform::OpenMode create;
    create.access = platform::OpenAccess::Write;
    create.action = platform::OpenAction::CreateAlways;
    if (platform::OpenFile(uploadFile, create, out) != platform::kOk) {
        ShowProgramMessage(Format("Error Opening temp file %s", uploadFile));
        return kUploadFileUncreated;
    }
    UploadFileRemover remover(uploadFile);

    // 4.-5. Copy, then check the target.
    UploadText upload;
    if (const std::uint16_t rc = CopyForUpload(dialog, text, out, uploadFile, upload); rc != 0) {
        return rc;
    }
    out.close();
    if (!upload.valid()) {
        ShowProgramMessage(Format("Invalid Append. File %s contains no Append: tag.", appendPath));
        return kAppendInvalid;
    }
    // 6. The target's words.
    const AppendTarget target = TargetWords(upload.target());
    if (Cancelled()) {
        return kPostCancelledEarly;
    }
    // 7. Upload and post.
    const std::uint16_t result =
        UploadAndPost(dialog, target, uploadFile, letter, hostType, programDirectory, terminalType);
    remover.Remove();
    // 8. Host messages back on.
    if (result != kHostScreenNotReady && IsHostType(hostType, kHostQz)) {
        SendAll(dialog, letter, {"@C", "QK SET MSG ON", "@E"});
    }
    // 9. Leave the session.
    CallHllapi(kDisconnectPresentationSpace);
    if (result != kPosted) {
        return result;
    }
    // 10.-11. A posted append is moved, whatever is pressed now: a later
    //         Send must not post it again.
    return MoveToPosted(directory, name, appendPath);
}

} // namespace hostlib
