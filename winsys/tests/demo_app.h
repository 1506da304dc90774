// The layer's demo program: a frame with menu, accelerators, a status field
// in the title row, a message line, a timer, and a settings dialog built
// from a template.  Tests drive it headless.
#pragma once

#include "winsys/resources.h"
#include "winsys/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

constexpr int kMainResource = 256;
constexpr int kSettingsDialog = 300;

// Commands.
constexpr int kCmdSettings = 101;
constexpr int kCmdMessageBox = 102;
constexpr int kCmdExit = 103;
constexpr int kCmdLineNumbers = 104;
constexpr int kPullDownFile = 200;
constexpr int kPullDownView = 201;

// Controls of the settings dialog.
constexpr int kIdName = 310;
constexpr int kIdNameCount = 318;
constexpr int kIdColours = 311;
constexpr int kIdSelected = 305;
constexpr int kIdPlain = 314;
constexpr int kIdFramed = 315;
constexpr int kIdBold = 313;
constexpr int kIdItalic = 316;
constexpr int kIdSize = 317;
constexpr int kIdHelp = 320;

// Frame controls the demo adds.
constexpr int kIdStatusField = 401;
constexpr int kIdMessageLine = 402;
constexpr int kIdHomeButton = 105; // an owner-drawn picture button in the title row
constexpr int kPictureHome = 998;
constexpr int kPictureHomePressed = 999;

constexpr int kTickTimer = 1;
constexpr int kTickPeriodMs = 50;

// An application message the tests send from another thread.
constexpr winsys::Msg kMsgAddToTotal = winsys::msg::User + 7;

struct Settings {
    std::string name = "Reader";
    int style = kIdPlain;
    bool bold = false;
    int italic = 0; // 0, 1, 2 (undecided)
    std::string colour = "Dark Blue";
    std::string size = "10";
};

struct State {
    winsys::Window frame = winsys::kNoWindow;
    winsys::Window client = winsys::kNoWindow;
    winsys::Window statusField = winsys::kNoWindow;
    winsys::Window messageLine = winsys::kNoWindow;
    winsys::Window homeButton = winsys::kNoWindow;
    std::uint32_t homePicture = 0;
    std::uint32_t homePressedPicture = 0;
    int buttonPaints = 0;
    winsys::Window dialog = winsys::kNoWindow; // while the settings dialog is up
    int lastCommand = 0;
    int lastSource = 0;
    int ticks = 0;
    long total = 0;
    int dialogResult = 0;
    int drawItemCalls = 0;
    bool lineNumbers = false;
    Settings settings;
    std::vector<std::string> notifications; // "id:code" seen by the dialog procedure
};

State& state();
const winsys::ResourceModule& resources();

// Creates the main frame (shown) and starts its timer.  False when the window
// system could not make it.
bool createMainWindow();

} // namespace demo
