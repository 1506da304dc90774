/*
 * Keeps what one terminal session holds, its typed input and its rows of output, and paints both
 * into a buffer of 24 by 80 characters. The editing and printing methods change only that state;
 * Draw rebuilds the whole buffer from it, so a change shows only after the next Draw. The view
 * picks the title and the number of rows output may take, on which Print and Draw must agree.
 */
#include "standins/hostsim/session.h"

#include <algorithm>
#include <cstring>

namespace hostsim {
namespace {

constexpr int kFirstOutputRowOfMenu = 2;
constexpr int kLastOutputRow = 19;
constexpr int kMessageRow = 20;

// Text that passes column 79 runs on into the next row; only the end of the screen cuts it.
void Put(std::array<char, kScreenSize>& screen, int row, int column, std::string_view text) {
    int position = row * kColumns + column;
    for (char c : text) {
        if (position >= kScreenSize) {
            return;
        }
        screen[position++] = c;
    }
}

const char* TitleOf(const Session& s) {
    switch (s.view) {
    case View::Main:
        return s.spec.kind == HostKind::Dial ? "MAIN MENU    DIALQRN HOST SERVICES"
                                             : "MAIN MENU    QUARNET NETWORK SERVICES";
    case View::Link:
        return "QUARNET LINK TO QZ HOST";
    case View::Bulletin:
        return "DIALQRN BULLETIN BOARD - PF3 FOR THE MAIN MENU";
    case View::Command:
        break;
    }
    return "";
}

} // namespace

Session::Session(const SessionSpec& s) : spec(s) {
    switch (spec.kind) {
    case HostKind::Qz:
        view = View::Command;
        break;
    case HostKind::Quarnet:
        view = View::Main;
        break;
    case HostKind::Dial:
        view = View::Bulletin;
        break;
    }
    screen.fill(' ');
}

void Session::Type(char c) {
    if (cursor >= kInputLength) {
        return; // the field is full: further characters are not taken
    }
    if (cursor < static_cast<int>(input.size())) {
        input[cursor] = c;
    } else {
        // With the cursor beyond the text the gap is filled with blanks: input "AB" and cursor 5
        // give "AB", three blanks, then c.
        input.resize(cursor, ' ');
        input += c;
    }
    ++cursor;
}

void Session::Delete() {
    if (cursor < static_cast<int>(input.size())) {
        input.erase(cursor, 1);
    }
}

void Session::Clear() {
    output.clear();
    ClearInput();
    interrupted = false;
}

void Session::ClearInput() {
    input.clear();
    cursor = 0;
}

int Session::OutputRows() const {
    const int first = view == View::Command ? 0 : kFirstOutputRowOfMenu;
    return kLastOutputRow - first + 1;
}

void Session::Print(std::string_view line) {
    // The body runs once even for an empty line, which thus takes a blank row; 170 characters give
    // rows of 80, 80 and 10.
    do {
        output.emplace_back(line.substr(0, kColumns));
        line.remove_prefix(std::min<std::size_t>(line.size(), kColumns));
    } while (!line.empty());
    // The oldest rows go first: 20 rows stay in the command view, 18 under a menu title, so output
    // printed in that view ends above the message row.
    while (static_cast<int>(output.size()) > OutputRows()) {
        output.pop_front();
    }
}

void Session::Draw(const Faults& faults) {
    screen.fill(' ');
    if (!isHost()) {
        Put(screen, 0, 0, "NON-HOST SESSION " + spec.longName);
        return;
    }
    int row = 0;
    if (view != View::Command) {
        Put(screen, 0, 0, TitleOf(*this));
        if (view == View::Main && spec.kind == HostKind::Dial && conferenceOpen) {
            Put(screen, 1, 0, "CONFERENCE TOOL OPEN");
        }
        row = kFirstOutputRowOfMenu;
    }
    for (const std::string& line : output) {
        Put(screen, row++, 0, line);
    }
    if (interrupted) {
        Put(screen, kMessageRow, 0, "PA2 INTERRUPT - PRESS ENTER TO CONTINUE");
    }
    Put(screen, 21, 0, input);
    const bool qzStatus = spec.kind == HostKind::Qz || view == View::Link;
    if (qzStatus) {
        Put(screen, 23, kStatusColumn,
            faults.statusText.empty() ? std::string("RUNNING") : faults.statusText);
        Put(screen, 23, 71, "QZHOST");
    } else {
        Put(screen, 23, kStatusColumn, spec.kind == HostKind::Dial ? "DIALQRN" : "QUARNET");
    }
}

} // namespace hostsim
