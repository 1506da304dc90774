#pragma once
// Host-session helpers of the windowed host programs: connect and send
// keystrokes with retries, find text on the host screen, list the host
// sessions, watch for Cancel and report unexpected return codes.  Progress
// goes to the dialog's status line (control 310).

#include "hostlib/hllapi.h"
#include "winsys/types.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace hostlib {

inline constexpr int kStatusLineId = 310;
inline constexpr int kFirstSessionButtonId = 321; // "- A" ... "- F": 321 to 326
inline constexpr int kSessionButtons = 6;
inline constexpr int kCancelCommand = 354;
inline constexpr int kCancelled = 99;

// The session string: positions 0 to 6; position k (1-6) feeds session
// button k; a blank means no host session there.  Kept NUL-terminated.
inline constexpr std::size_t kSessionStringLength = 7;
using SessionString = char[kSessionStringLength + 1];

// SendKeys limits: the first part, the most that follows it, retries.
inline constexpr std::size_t kFirstPartLength = 35;
inline constexpr std::size_t kRemainderLength = 79;
inline constexpr int kConnectAttempts = 11;
inline constexpr int kResends = 10;

// 1 when the user pressed Cancel (command 354) since the last look, else 0.
// Commands pressed before the Cancel are swallowed; those pressed after it
// in the same look are kept for ReleaseKeptCommands; every other message is
// dispatched.
int CheckCancel();
// Posts the kept commands to the watched dialog again; the program calls it
// when its host operation has ended.
void ReleaseKeptCommands();
// The dialog whose commands CheckCancel watches.  The helpers that take a
// dialog set it; a caller that polls before any of them may set it itself.
void WatchForCancel(winsys::Window dialog);

std::uint16_t SendKeys(winsys::Window dialog, std::string_view keys, char sessionLetter);
int FindString(winsys::Window dialog, std::string_view text, int lowest, int highest);
int QueryHostSessions(SessionString& session);
void ShowSessionButtons(winsys::Window dialog, const SessionString& session);
int SessionScreenSize(char sessionLetter);
void ReportUnexpected(std::uint16_t function, std::int16_t returnCode);

// Shows a text in the dialog's status line (nothing for no dialog).
void ShowStatus(winsys::Window dialog, const std::string& text);
// Title of the program's standard message box (ReportUnexpected).
void SetMessageBoxTitle(std::string title);
// Shows a text in the program's standard message box (warning icon, OK).
void ShowProgramMessage(const std::string& text);
// Sleeps between host steps (tests replace it, see host_session_testing.h).
void HostPause(unsigned long ms);
// Makes a directory ending in '\' ("C:\TALVORN\") the current drive and
// its current directory, so files are found from it as Talvorn finds them.
void MakeCurrentDirectory(const std::string& directory);

} // namespace hostlib
