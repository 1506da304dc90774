#pragma once
// What the registry tests and their second program agree on.

#include "winsys/types.h"

#include <cstddef>

namespace registry_test {

inline constexpr const char* kChildClass = "Editor";
inline constexpr const char* kChildTitle = "Registry child";
inline constexpr const char* kRenamedText = "Renamed child";

// Messages the suite's programs exchange, as the registry allows them.
inline constexpr winsys::Msg kDropQuery = 768;
inline constexpr winsys::Msg kDropList = 769;
inline constexpr winsys::Msg kEditorCommand = 0x150A;
inline constexpr winsys::Msg kEditorQuery = 0x1508;
inline constexpr winsys::MsgResult kEditorAnswer = 32;
inline constexpr std::size_t kDropListHeader = 8; // bytes the receiver skips

// Messages the second program allows for the tests.
inline constexpr winsys::Msg kRename = 0x1600;   // sets the frame text to kRenamedText
inline constexpr winsys::Msg kIsActive = 0x1601; // 1 when the frame is the active window
inline constexpr winsys::Msg kMinimise = 0x1602;
// Lists the desktop from inside the message; result: windows of other processes.
inline constexpr winsys::Msg kListOthers = 0x1603;

// A message whose first parameter is a pointer in its own process.
inline constexpr winsys::Msg kLoadFile = 4096;

} // namespace registry_test
