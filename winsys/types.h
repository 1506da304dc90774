// Basic types of the window-system layer: window handles, message parameters,
// points and rectangles.  Coordinates follow the suite's convention: the origin
// is the lower left corner of a window and y grows upwards.
#pragma once

#include <cstdint>
#include <string>

namespace winsys {

// A window handle.  0 is no window; handles are never reused while a process
// runs, so a stale handle simply names no window.
using Window = std::uint32_t;
constexpr Window kNoWindow = 0;
constexpr Window kDesktopWindow = 1; // parent of top-level windows
constexpr Window kObjectWindow = 2;  // owner of windows that have none on screen

using Msg = std::uint32_t;
using MsgParam = std::intptr_t; // wide enough for a pointer
using MsgResult = std::intptr_t;

// A window or dialog procedure: switches on the message number.
using WindowProc = MsgResult (*)(Window window, Msg msg, MsgParam mp1, MsgParam mp2);

struct Point {
    int x = 0;
    int y = 0;
};

// left and bottom inclusive, right and top exclusive.
struct Rect {
    int left = 0;
    int bottom = 0;
    int right = 0;
    int top = 0;
    int width() const { return right - left; }
    int height() const { return top - bottom; }
    bool contains(Point p) const {
        return p.x >= left && p.x < right && p.y >= bottom && p.y < top;
    }
};

struct Size {
    int cx = 0;
    int cy = 0;
};

// Packing of two 16-bit values into one parameter, as messages carry them.
constexpr MsgParam makeParam(int low, int high) {
    return static_cast<MsgParam>((static_cast<std::uint32_t>(high & 0xFFFF) << 16) |
                                 static_cast<std::uint32_t>(low & 0xFFFF));
}
constexpr int lowWord(MsgParam p) {
    return static_cast<int>(static_cast<std::uint32_t>(p) & 0xFFFF);
}
constexpr int highWord(MsgParam p) {
    return static_cast<int>((static_cast<std::uint32_t>(p) >> 16) & 0xFFFF);
}
// Signed 16-bit halves (mouse positions, scroll positions).
constexpr int lowShort(MsgParam p) {
    return static_cast<std::int16_t>(lowWord(p));
}
constexpr int highShort(MsgParam p) {
    return static_cast<std::int16_t>(highWord(p));
}
constexpr int lowByte(MsgParam p) {
    return static_cast<int>(static_cast<std::uint32_t>(p) & 0xFF);
}

template <typename T> MsgParam fromPointer(T* p) {
    return reinterpret_cast<MsgParam>(p);
}
template <typename T> T* toPointer(MsgParam p) {
    return reinterpret_cast<T*>(p);
}

// A mouse position packed as the mouse messages carry it.
constexpr MsgParam fromPoint(Point p) {
    return makeParam(p.x, p.y);
}
constexpr Point toPoint(MsgParam p) {
    return Point{lowShort(p), highShort(p)};
}

} // namespace winsys
