// Message boxes and alarms through one service.  In tests (TALVORN_TEST=1)
// nothing is shown: each box takes the next scripted answer, or its default
// button when none is queued, and every box and alarm is recorded.
#pragma once

#include "winsys/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace winsys {

namespace mb {
// Buttons.
constexpr std::uint32_t Ok = 0x0000;
constexpr std::uint32_t OkCancel = 0x0001;
constexpr std::uint32_t RetryCancel = 0x0002;
constexpr std::uint32_t AbortRetryIgnore = 0x0003;
constexpr std::uint32_t YesNo = 0x0004;
constexpr std::uint32_t YesNoCancel = 0x0005;
constexpr std::uint32_t Cancel = 0x0006;
constexpr std::uint32_t Enter = 0x0007;
constexpr std::uint32_t EnterCancel = 0x0008;
constexpr std::uint32_t ButtonMask = 0x000F;
// Icons.
constexpr std::uint32_t NoIcon = 0x0000;
constexpr std::uint32_t IconQuestion = 0x0010;
constexpr std::uint32_t IconExclamation = 0x0020;
constexpr std::uint32_t IconAsterisk = 0x0030;
constexpr std::uint32_t IconHand = 0x0040;
constexpr std::uint32_t Query = IconQuestion;
constexpr std::uint32_t Warning = IconExclamation;
constexpr std::uint32_t Information = IconAsterisk;
constexpr std::uint32_t Critical = IconHand;
constexpr std::uint32_t Error = IconHand;
constexpr std::uint32_t IconMask = 0x00F0;
// Default button.
constexpr std::uint32_t DefaultButton1 = 0x0000;
constexpr std::uint32_t DefaultButton2 = 0x0100;
constexpr std::uint32_t DefaultButton3 = 0x0200;
constexpr std::uint32_t DefaultMask = 0x0F00;
// Modality.
constexpr std::uint32_t ApplicationModal = 0x0000;
constexpr std::uint32_t SystemModal = 0x1000;
constexpr std::uint32_t HelpButton = 0x2000;
constexpr std::uint32_t Moveable = 0x4000;
} // namespace mb

// Answers.
namespace mbid {
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Abort = 3;
constexpr int Retry = 4;
constexpr int Ignore = 5;
constexpr int Yes = 6;
constexpr int No = 7;
constexpr int Help = 8;
constexpr int Enter = 9;
constexpr int Error = 0xFFFF;
} // namespace mbid

// Shows a box and returns the button chosen.  Texts in the process code page.
// Only the window thread shows boxes: elsewhere the answer is mbid::Error.
// When the box closes, the window that had the keyboard focus before it
// (a dialog's control, a frame's client) is active and has it again.
int messageBox(Window owner, const std::string& text, const std::string& title, std::uint32_t flags,
               int helpId = 0);
// The buttons of a style, in order, and the one that is the default.
std::vector<int> messageBoxButtons(std::uint32_t flags);
int messageBoxDefault(std::uint32_t flags);

enum class Alarm { Warning = 0, Note = 1, Error = 2 };
void alarm(Alarm kind);
// A tone of frequency hertz for duration milliseconds.
void tone(int frequency, int durationMs);

// --- The record and script (always kept; used by tests) ------------------

struct MessageBoxRecord {
    Window owner = kNoWindow;
    std::string text;
    std::string title;
    std::uint32_t flags = 0;
    int answer = 0;
};
struct AlarmRecord {
    bool isTone = false;
    Alarm kind = Alarm::Warning;
    int frequency = 0;
    int durationMs = 0;
};

// True when boxes are answered from the script instead of being shown
// (TALVORN_TEST set, or scripting switched on).
bool messageBoxesScripted();
void setMessageBoxesScripted(bool scripted);
// Scripted boxes are shown as well, and their answer is pressed on the box as
// soon as it is up: a test goes through what a shown box does to the
// activation and the keyboard focus without anyone to answer it.
void setScriptedBoxesShown(bool shown);
// Queues the answer for the next box.
void queueMessageBoxAnswer(int answer);
std::vector<MessageBoxRecord> recordedMessageBoxes();
std::vector<AlarmRecord> recordedAlarms();
void clearMessageBoxRecords();

} // namespace winsys
