#pragma once
// One 3270 session of the simulated host: what its screen shows and what the
// keys do.  The screen is drawn from the session's state after every change:
//   rows 0-19   title (menus) and the output of the last command
//   row 20      messages (PA2 interrupt)
//   rows 21-22  the one unprotected input field
//   row 23      status; on QZ screens "RUNNING" in the last 40 positions

#include "standins/hostsim/hostsim.h"

#include <array>
#include <deque>
#include <string>
#include <string_view>

namespace hostsim {

inline constexpr int kInputStart = 21 * kColumns;
inline constexpr int kInputLength = 2 * kColumns;
inline constexpr int kStatusColumn = 61;

enum class View { Command, Main, Link, Bulletin };

struct Session {
    SessionSpec spec;
    View view = View::Command;
    std::deque<std::string> output; // screen rows of output
    std::string input;              // the input field's text
    int cursor = 0;                 // within the input field
    bool interrupted = false;       // PA2 pressed, Enter ends it
    bool conferenceOpen = false;
    bool messagesOn = true;
    ClientId owner = 0; // connected client, 0 for none
    std::array<char, kScreenSize> screen{};

    explicit Session(const SessionSpec& s);
    bool isHost() const { return spec.type == 'H'; }

    // Typed characters overwrite the input field at the cursor.
    void Type(char c);
    // Delete: the character at the cursor goes, the rest moves left.
    void Delete();
    // Clear: output and input are emptied.
    void Clear();
    void ClearInput();
    // Adds output lines, cut into screen rows; old rows scroll away.
    void Print(std::string_view line);
    int OutputRows() const;
    void Draw(const Faults& faults);
};

} // namespace hostsim
