/*
 * Drives a terminal session through CallHllapi, where the data, length and returnCode of the one
 * shared CallState() carry arguments in and results out, so a result must be read or saved before
 * the next call. Waits on the host are loops of call, CheckCancel and Pause; CheckCancel pumps the
 * message queue while a filter on the watched dialog holds back its commands. The helpers that
 * poll for Cancel after taking a dialog set that watch first through WatchForCancel. Commands held
 * after a Cancel stay stored until ReleaseKeptCommands posts them back.
 */
#include "hostlib/host_session.h"

#include "hostlib/host_session_testing.h"
#include "platform/dosfs.h"
#include "platform/process.h"
#include "winsys/dialog.h"
#include "winsys/message.h"
#include "winsys/msgbox.h"
#include "winsys/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace hostlib {
namespace {

// Layout of one Query Sessions entry as read here: the session letter at byte 0, the type at byte
// 9 and the screen size in bytes 10 and 11. Entry 2 therefore starts at byte 24 and has its type
// at byte 33.
constexpr std::size_t kSessionEntrySize = 12;
constexpr std::size_t kEntryTypeOffset = 9;
constexpr std::size_t kEntrySizeOffset = 10;
constexpr char kHostSessionType = 'H';

constexpr unsigned long kConnectRetryMs = 1000;
constexpr unsigned long kResendMs = 500;
constexpr unsigned long kAfterRemainderMs = 300;
constexpr unsigned long kFinalRemainderMs = 1000;
constexpr std::size_t kStatusWorthyLength = 4;
// A return code, not a limit; that it equals kConnectAttempts is chance, and the two must not be
// merged.
constexpr std::int16_t kSessionInUse = 11;

std::function<void(unsigned long)>& SleepHook() {
    static std::function<void(unsigned long)> hook;
    return hook;
}

void Pause(unsigned long ms) {
    // An empty hook means real sleeping, so SetSleep(nullptr) restores the normal behaviour.
    if (SleepHook()) {
        SleepHook()(ms);
    } else {
        platform::Sleep(ms);
    }
}

std::string& MessageBoxTitle() {
    static std::string title = "Host session";
    return title;
}

// --- Cancel watching ---------------------------------------------------------

struct KeptCommand {
    winsys::MsgParam mp1;
    winsys::MsgParam mp2;
};

// State of the single watch in the program. The default values mean that nothing is watched, and
// assigning a fresh CancelWatch also discards the kept commands.
struct CancelWatch {
    winsys::Window dialog = winsys::kNoWindow;
    winsys::WindowProc previous = nullptr;
    bool looking = false;          // CheckCancel is letting messages through
    bool cancelled = false;        // command 354 arrived while looking
    std::vector<KeptCommand> kept; // commands that came after a Cancel
};

CancelWatch& Watch() {
    static CancelWatch watch;
    return watch;
}

// While CheckCancel lets the queue through, the watched dialog sees no
// commands: Cancel is noted, any other command before it is dropped, so
// that no second operation starts while a host operation runs.  The queue
// cannot be read ahead, so what comes after the Cancel passes through here
// too: those commands are kept, as they would have stayed in the queue.
winsys::MsgResult CancelFilter(winsys::Window window, winsys::Msg msg, winsys::MsgParam mp1,
                               winsys::MsgParam mp2) {
    CancelWatch& w = Watch();
    if (msg == winsys::msg::Command && w.looking) {
        if (w.cancelled) {
            w.kept.push_back({mp1, mp2});
        } else if (winsys::lowWord(mp1) == kCancelCommand) {
            w.cancelled = true;
        }
        return 0;
    }
    if (msg == winsys::msg::Destroy && window == w.dialog) {
        // The reset on the next line clears w.previous, so the procedure is copied first; the
        // dialog still has to receive its own Destroy message.
        const winsys::WindowProc previous = w.previous;
        w = CancelWatch{};
        return winsys::callProc(previous, window, msg, mp1, mp2);
    }
    return winsys::callProc(w.previous, window, msg, mp1, mp2);
}

// Sends one keystroke string (already in the data buffer) with its resends.
std::int16_t SendWithResends(std::int16_t length, bool& cancelled) {
    HllapiCallState& s = CallState();
    s.length = length;
    CallHllapi(kSendKey);
    if (s.returnCode != 4 && s.returnCode != 5) {
        return s.returnCode;
    }
    for (int resend = 0; resend < kResends; ++resend) {
        // The length is set again for each call because CallState is also where calls leave
        // results; FindString reads a position from this same field.
        s.length = length;
        CallHllapi(kSendKey);
        if (s.returnCode == 0) {
            break;
        }
        if (CheckCancel() != 0) {
            cancelled = true;
            return kCancelled;
        }
        Pause(kResendMs);
    }
    return s.returnCode;
}

void PutText(std::string_view text) {
    HllapiCallState& s = CallState();
    // Longer text is cut to leave room for the terminator. The copy replaces whatever the previous
    // call left in the buffer.
    const std::size_t n = std::min(text.size(), kCallDataSize - 1);
    std::memcpy(s.data, text.data(), n);
    s.data[n] = '\0';
}

} // namespace

void WatchForCancel(winsys::Window dialog) {
    CancelWatch& w = Watch();
    // Watching the same dialog again must do nothing: a second subclassing would store
    // CancelFilter as its own previous procedure and it would call itself without end. With no
    // dialog given, an earlier watch stays in force.
    if (dialog == winsys::kNoWindow || dialog == w.dialog || !winsys::isWindow(dialog)) {
        return;
    }
    if (w.dialog != winsys::kNoWindow && winsys::isWindow(w.dialog)) {
        winsys::subclassWindow(w.dialog, w.previous); // back to its own procedure
    }
    w = CancelWatch{};
    w.dialog = dialog;
    w.previous = winsys::subclassWindow(dialog, CancelFilter);
}

int CheckCancel() {
    CancelWatch& w = Watch();
    if (w.dialog == winsys::kNoWindow) {
        return 0; // no dialog: nothing can press Cancel
    }
    // Commands are held back only while this flag is set, so outside a look the dialog works
    // normally. If the dialog is destroyed during the pumping, the filter resets the whole watch
    // and the result is 0.
    w.looking = true;
    w.cancelled = false;
    winsys::processPendingMessages();
    w.looking = false;
    const bool cancelled = w.cancelled;
    w.cancelled = false;
    return cancelled ? 1 : 0;
}

void ReleaseKeptCommands() {
    CancelWatch& w = Watch();
    std::vector<KeptCommand> kept;
    // The list is emptied before posting, so each kept command is posted at most once. If the
    // dialog has gone, the commands are dropped.
    kept.swap(w.kept);
    for (const KeptCommand& c : kept) {
        if (w.dialog != winsys::kNoWindow) {
            winsys::post(w.dialog, winsys::msg::Command, c.mp1, c.mp2);
        }
    }
}

void ShowStatus(winsys::Window dialog, const std::string& text) {
    if (dialog != winsys::kNoWindow) {
        winsys::setItemText(dialog, kStatusLineId, text);
    }
}

void SetMessageBoxTitle(std::string title) {
    MessageBoxTitle() = std::move(title);
}

void ShowProgramMessage(const std::string& text) {
    winsys::messageBox(winsys::kDesktopWindow, text, MessageBoxTitle(),
                       winsys::mb::Ok | winsys::mb::IconExclamation | winsys::mb::Moveable);
}

void HostPause(unsigned long ms) {
    Pause(ms);
}

void MakeCurrentDirectory(const std::string& directory) {
    if (directory.size() >= 2 && directory[1] == ':') {
        platform::SetCurrentDrive(platform::DriveNumber(directory[0]));
    }
    // "C:\" has three characters and needs only the drive change. A longer path loses its last
    // character, so "C:\TALVORN\" becomes "C:\TALVORN" for ChangeDir.
    if (directory.size() > 3) {
        platform::ChangeDir(directory.substr(0, directory.size() - 1));
    }
}

void ReportUnexpected(std::uint16_t function, std::int16_t returnCode) {
    char text[96];
    std::snprintf(text, sizeof text, "Unexpected Return Code %d from EHLLAPI function #%d.",
                  returnCode, function);
    ShowProgramMessage(text);
}

std::uint16_t SendKeys(winsys::Window dialog, std::string_view keys, char sessionLetter) {
    HllapiCallState& s = CallState();
    WatchForCancel(dialog);

    // 1. Connect, retrying while the session is in use by another program:
    //    every refusal is followed by a look for Cancel and a pause, and the
    //    11th ends the attempts.
    s.returnCode = kSessionInUse;
    for (int attempts = 0; s.returnCode == kSessionInUse && attempts < kConnectAttempts;) {
        // The letter is written again on every attempt, since the buffer is shared with all other
        // calls.
        s.data[0] = sessionLetter;
        CallHllapi(kConnectPresentationSpace);
        if (s.returnCode != kSessionInUse) {
            break;
        }
        if (CheckCancel() != 0) {
            return kCancelled;
        }
        Pause(kConnectRetryMs);
        ++attempts;
    }

    // 2. Only a connect.
    if (keys.empty()) {
        // The raw code goes back without a message, so a caller must itself accept 4 as connected,
        // as ConnectOnly in posting.cpp does.
        return static_cast<std::uint16_t>(s.returnCode);
    }

    // 3. Not connected.
    if (s.returnCode != 0 && s.returnCode != 4) {
        // Saved because the wait below overwrites returnCode.
        const std::int16_t rc = s.returnCode;
        ReportUnexpected(kConnectPresentationSpace, rc);
        CallHllapi(kWait);
        return static_cast<std::uint16_t>(rc);
    }

    // 4. The first part, and the remainder after it.
    CallHllapi(kWait);
    // A string of 50 characters is sent as 35 and then 15; one of 35 or fewer has no remainder.
    const std::size_t firstLength = std::min(keys.size(), kFirstPartLength);
    const std::string_view remainder = keys.size() > kFirstPartLength
                                           ? keys.substr(kFirstPartLength, kRemainderLength)
                                           : std::string_view();
    // The whole string goes into the buffer, but the length passed to SendWithResends limits the
    // first send to firstLength.
    PutText(keys);

    // 5.-6. Send both parts, each with its resends.
    bool cancelled = false;
    std::int16_t result = SendWithResends(static_cast<std::int16_t>(firstLength), cancelled);
    if (cancelled) {
        return kCancelled;
    }
    if (!remainder.empty()) {
        PutText(remainder);
        const std::int16_t rc =
            SendWithResends(static_cast<std::int16_t>(remainder.size()), cancelled);
        if (cancelled) {
            return kCancelled;
        }
        Pause(kAfterRemainderMs);
        // A remainder that went through does not hide a failure of the first part; only a non-zero
        // code replaces the result.
        if (rc != 0) {
            result = rc;
        }
    }

    // 7. Report.
    if (result != 0) {
        ReportUnexpected(kSendKey, result);
    } else if (keys.size() > kStatusWorthyLength) {
        ShowStatus(dialog, std::string(keys) + " sent to host.");
    }

    // 8. Let the host settle.
    CallHllapi(kWait);
    if (!remainder.empty()) {
        Pause(kFinalRemainderMs);
    }
    return static_cast<std::uint16_t>(result);
}

int FindString(winsys::Window dialog, std::string_view text, int lowest, int highest) {
    HllapiCallState& s = CallState();
    WatchForCancel(dialog);
    PutText(text);
    // Cut at the same limit as in PutText, so that the length matches the text in the buffer.
    s.length = static_cast<std::int16_t>(std::min(text.size(), kCallDataSize - 1));
    CallHllapi(kSearchPresentationSpace);
    if (s.returnCode != 0) {
        return 0;
    }
    // After a successful search the length field holds the position found. Both bounds are
    // inclusive, and only this one position is tested: a hit at 45 with the range 0 to 8 counts as
    // not found.
    const int position = s.length;
    if (position < lowest || position > highest) {
        return 0;
    }
    ShowStatus(dialog,
               "Found string " + std::string(text) + " at PS postion " + std::to_string(position));
    return position;
}

namespace {

// Entries the last Query Sessions reported, bounded by the data buffer.
std::size_t ReportedEntries() {
    const HllapiCallState& s = CallState();
    // A negative length counts as no entries, and the cap keeps Entry within the data buffer.
    const std::size_t count = s.length > 0 ? static_cast<std::size_t>(s.length) : 0;
    return std::min(count, kCallDataSize / kSessionEntrySize);
}

const char* Entry(std::size_t i) {
    return CallState().data + i * kSessionEntrySize;
}

} // namespace

int QueryHostSessions(SessionString& session) {
    HllapiCallState& s = CallState();
    // 1. Positions 0 to 2 start blank.
    std::memset(session, ' ', 3);
    session[kSessionStringLength] = '\0';

    // 2. Ask for the sessions.
    s.length = static_cast<std::int16_t>(kCallDataSize);
    CallHllapi(kQuerySessions);
    int count = 0;
    if (s.returnCode == 0) {
        // 3. One position per reported entry (the string has seven).
        count = s.length;
        const std::size_t entries = ReportedEntries();
        std::size_t i = 0;
        for (; i < entries && i < kSessionStringLength; ++i) {
            // The position follows the entry's index, not its letter. With A a host session, B of
            // another type and C a host session the string starts "A C", and step 4 turns that
            // into "AAC".
            session[i] = Entry(i)[kEntryTypeOffset] == kHostSessionType ? Entry(i)[0] : ' ';
        }
        for (; i < kSessionStringLength; ++i) {
            session[i] = ' ';
        }
        // 4. A first session A is offered on the first button.
        if (session[0] == 'A') {
            session[1] = 'A';
        }
    }

    // 5. Leave the sessions alone.
    CallHllapi(kDisconnectPresentationSpace);
    return count;
}

void ShowSessionButtons(winsys::Window dialog, const SessionString& session) {
    for (int k = 1; k <= kSessionButtons; ++k) {
        const int id = kFirstSessionButtonId + k - 1;
        // Position 0 has no button. An absent session still gets the bare "- " label, and its
        // button is disabled.
        const bool present = session[k] != ' ' && session[k] != '\0';
        winsys::setItemText(dialog, id, present ? std::string("- ") + session[k] : "- ");
        winsys::enableItem(dialog, id, present);
    }
}

int SessionScreenSize(char sessionLetter) {
    HllapiCallState& s = CallState();
    s.length = static_cast<std::int16_t>(kCallDataSize);
    CallHllapi(kQuerySessions);
    if (s.returnCode == 0) {
        const std::size_t entries = ReportedEntries();
        for (std::size_t i = 0; i < entries; ++i) {
            const char* e = Entry(i);
            if (e[kEntryTypeOffset] == kHostSessionType && e[0] == sessionLetter) {
                // Read as unsigned, low byte first: bytes 0x80 and 0x07 give 128 + 1792 = 1920. As
                // signed char, 0x80 could count as -128 and spoil the sum.
                const auto* size = reinterpret_cast<const unsigned char*>(e + kEntrySizeOffset);
                return size[0] | (size[1] << 8);
            }
        }
    }
    CallHllapi(kDisconnectPresentationSpace);
    // Zero means that the query failed or no host session has this letter; OpenConference reports
    // it as an error instead of computing a range from it.
    return 0;
}

namespace testing {

void SetSleep(std::function<void(unsigned long ms)> sleep) {
    SleepHook() = std::move(sleep);
}

} // namespace testing

} // namespace hostlib
