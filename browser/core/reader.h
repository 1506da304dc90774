#pragma once
// The forum reader: opens a forum file and reads it in 32 KB steps straight
// into the window's text segments, splitting it into lines in place.  One
// operation with a mode, as the window program and the analysis worker call
// it; every call first empties the process-wide bookmark ring.

#include "browser/core/window_data.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace browser {

enum class ReaderMode : int { Open = 0, Free = 1, ReadSegment = 2, Rewind = 3, Close = 4 };

// Result codes of the reader (the numbers are the ones the load messages carry).
enum class ReadResult : int {
    Ok = 0,          // opened / more to read / done
    CannotOpen = 1,  // Open: cannot be opened; Close: no file open
    OutOfMemory = 2, // no segment memory, or all segments used
    TooBig = 3,      // the line table is full: the first 15 799 lines are kept
    Empty = 4,       // Open: size 0 or unreadable data
    Finished = 5,    // the whole file is in (Rewind: no file open)
    BadMode = 6,
    // The part read first after a fast start does not join the head of the
    // file (the file changed under it, or the head needs the tail's segment
    // slots and none are left): the forum must be read again from the start.
    ReadAgain = 7,
    ReadError = 8, // the file could not be read (what was read stays)
};

ReadResult Reader(BrowserWindowData& window, int mode);
inline ReadResult Reader(BrowserWindowData& window, ReaderMode mode) {
    return Reader(window, static_cast<int>(mode));
}

// Codes of the fast start.
enum class FastStartResult : int { Started = 10, Failed = 11 };

// Starts reading at the stored top append: the segment holding the byte
// offset is read first so that append can be shown at once; the worker reads
// the rest (the tail, then the head).  Needs the file open (Reader Open).  On
// failure the window is freed and rewound with the file still open, ready
// for a full read.
FastStartResult FastStart(BrowserWindowData& window, const ReadingPosition* position);

// The file's 12-digit last-write stamp and its size; "000000000000" and 0
// when its information cannot be read.
uint32_t FileStamp(std::string_view path, char (&stamp)[kStampSize]);

// Text of line i (NUL-terminated in its segment), or "" outside
// FirstLine .. LineCount - 1.
const char* LineText(const BrowserWindowData& window, int line);

} // namespace browser
