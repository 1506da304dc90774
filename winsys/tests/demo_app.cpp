/*
 * Runs a small main window with a menu, a status field, a message line, a picture button and a
 * settings dialog, with the menus, keys, strings and dialog built in code. createMainWindow makes
 * the windows and stores their handles in the State that the window procedures share. Commands
 * arrive at clientProc, which acts on them and repaints the client. For the settings it runs
 * settingsProc, which copies the settings into the controls on opening and back on OK.
 * demoFrameProc fits the added windows in whenever the frame works out its layout.
 */
#include "winsys/tests/demo_app.h"

#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/frame.h"
#include "winsys/msgbox.h"
#include "winsys/paint.h"
#include "winsys/window.h"

#include <cstdio>

namespace demo {

using namespace winsys;

namespace {

constexpr const char* kClientClass = "DemoClient";
// Counted in average characters of the status font; demoFrameProc turns it into pixels.
constexpr int kStatusWidthChars = 18;

struct ColourName {
    const char* name;
    int colour;
};
// Serves both to fill the colour list and to turn a name back into a colour. The order here does
// not matter for the display, since the list sorts the names as they go in.
constexpr ColourName kColours[] = {
    {"Black", colour::Black},
    {"Blue", colour::Blue},
    {"Red", colour::Red},
    {"Dark Blue", colour::DarkBlue},
    {"Dark Green", colour::DarkGreen},
    {"Brown", colour::Brown},
    {"Dark Cyan", colour::DarkCyan},
    {"Pale Gray", colour::PaleGray},
};

// Everything the program loads by id is put together here. The menu and the accelerator table both
// use kMainResource, because createStandardFrame is given that one id.
ResourceModule makeResources() {
    ResourceModule module;
    module.name = "DEMO";
    module.strings = {{1, "Talvorn window-system demo"},
                      {2, "The settings were saved."},
                      {3, "Do you want to see the settings again?"}};

    MenuTemplate menu;
    menu.id = kMainResource;
    MenuItemTemplate file{kPullDownFile, "~File", 0, {}, false};
    // The text after the tab only displays the key. The key itself works through the accelerator
    // table below, so a change to one needs the same change in the other.
    file.items = {{kCmdSettings, "~Settings...\tCtrl+S", 0, {}, false},
                  {kCmdMessageBox, "~Message box...\tAlt+M", 0, {}, false},
                  menuSeparator(),
                  {kCmdExit, "E~xit\tF3", 0, {}, false}};
    MenuItemTemplate view{kPullDownView, "~View", 0, {}, false};
    view.items = {{kCmdLineNumbers, "Line ~numbers\tCtrl+N", 0, {}, false}};
    menu.items = {file, view};
    module.menus = {menu};

    AccelTable accelerators;
    accelerators.id = kMainResource;
    // AnyCase lets the letter work in either case. F1 + 2 is F3, the key shown beside the exit
    // item.
    accelerators.entries = {
        {accel::Char | accel::Control | accel::AnyCase, 's', kCmdSettings},
        {accel::Char | accel::Alt | accel::AnyCase, 'm', kCmdMessageBox},
        {accel::VirtualKey, vkey::F1 + 2, kCmdExit},
        {accel::Char | accel::Control | accel::AnyCase, 'n', kCmdLineNumbers},
    };
    module.accelerators = {accelerators};

    DialogTemplate dialog;
    dialog.id = kSettingsDialog;
    dialog.title = "Demo Settings";
    dialog.cx = 224;
    dialog.cy = 150;
    const std::uint32_t visible = style::Visible;
    const std::uint32_t tab = style::TabStop;
    const std::uint32_t group = style::Group;
    // Positions run upwards from the bottom of the dialog: the name is at 131 and the buttons at
    // 6. Group on Plain starts the radio buttons and Group on Bold ends them, so that only Plain
    // and Framed exclude each other.
    dialog.controls = {
        {controlclass::Static, "~Name:", 301, 8, 131, 36, 9,
         visible | staticstyle::Text | staticstyle::Mnemonic | staticstyle::VCentre},
        {controlclass::Entry, "", kIdName, 46, 131, 100, 9,
         visible | tab | group | entrystyle::Margin | entrystyle::AutoScroll, "", 20},
        {controlclass::Static, "0 characters", kIdNameCount, 152, 131, 64, 9,
         visible | staticstyle::Text | staticstyle::VCentre},
        {controlclass::Static, "Style", 302, 8, 50, 100, 72, visible | staticstyle::GroupBox},
        {controlclass::Button, "~Plain", kIdPlain, 16, 96, 84, 10,
         visible | tab | group | buttonstyle::AutoRadioButton},
        {controlclass::Button, "~Framed", kIdFramed, 16, 84, 84, 10,
         visible | buttonstyle::AutoRadioButton},
        {controlclass::Button, "~Bold", kIdBold, 16, 70, 84, 10,
         visible | tab | group | buttonstyle::AutoCheckBox},
        {controlclass::Button, "~Italic", kIdItalic, 16, 58, 84, 10,
         visible | tab | buttonstyle::AutoThreeState},
        {controlclass::Static, "~Colour:", 303, 116, 112, 100, 9,
         visible | staticstyle::Text | staticstyle::Mnemonic | staticstyle::VCentre},
        {controlclass::ListBox, "", kIdColours, 116, 50, 100, 60,
         visible | tab | group | liststyle::OwnerDraw},
        {controlclass::Static, "Si~ze:", 304, 8, 32, 30, 9,
         visible | staticstyle::Text | staticstyle::Mnemonic | staticstyle::VCentre},
        {controlclass::ComboBox, "", kIdSize, 40, 0, 60, 41,
         visible | tab | group | combostyle::DropDownList},
        {controlclass::Static, "Selected: none", kIdSelected, 116, 32, 100, 9,
         visible | staticstyle::Text | staticstyle::VCentre},
        {controlclass::Button, "~OK", kIdOk, 8, 6, 50, 14,
         visible | tab | group | buttonstyle::PushButton | buttonstyle::Default},
        {controlclass::Button, "Cancel", kIdCancel, 62, 6, 50, 14,
         visible | tab | buttonstyle::PushButton},
        {controlclass::Button, "Help", kIdHelp, 166, 6, 50, 14,
         visible | tab | buttonstyle::PushButton | buttonstyle::Help},
    };
    module.dialogs = {dialog};
    module.pictures = {{kPictureHome, ":/demo/pictures/home.png"},
                       {kPictureHomePressed, ":/demo/pictures/home_pressed.png"}};
    return module;
}

// --- The settings dialog -------------------------------------------------------

void showNameCount(Window dialog) {
    char text[32];
    std::snprintf(text, sizeof text, "%zu characters", itemText(dialog, kIdName).size());
    setItemText(dialog, kIdNameCount, text);
}

// The name must match exactly, including case. A name that is not in the table gives black.
int colourOfItem(const std::string& name) {
    for (const ColourName& entry : kColours)
        if (name == entry.name)
            return entry.colour;
    return colour::Black;
}

// Draws one line of the colour list: background, swatch with a frame, then the name. The item's
// description holds only its index, so the text is fetched from the list first.
void drawColourItem(const OwnerItem& item) {
    char text[64] = {};
    send(item.list, msg::ListQueryItemText, makeParam(item.item, sizeof text), fromPointer(text));
    Painter& painter = *item.painter;
    const int background = item.selected ? colour::HighlightBackground : colour::Window;
    const int foreground = item.selected ? colour::HighlightForeground : colour::WindowText;
    painter.fillRect(item.rect, background);
    const int height = item.rect.height();
    // Rows count upwards, so the bottom is the smaller number. For an item 20 high the swatch is
    // 40 wide and runs from 3 above the bottom to 3 below the top.
    const Rect swatch{item.rect.left + 3, item.rect.bottom + 3, item.rect.left + 3 + 2 * height,
                      item.rect.top - 3};
    painter.fillRect(swatch, colourOfItem(text));
    painter.drawFrame(swatch, colour::DarkGray);
    const FontMetrics metrics = painter.metrics();
    // Centres ascender and descender together and then steps up to the baseline. With a height of
    // 20, an ascender of 12 and a descender of 4 it lies (20 - 16) / 2 + 4 = 6 above the bottom.
    const int baseline =
        item.rect.bottom + (height - metrics.ascender - metrics.descender) / 2 + metrics.descender;
    painter.drawTextClipped(item.rect, swatch.right + 6, baseline, text, foreground);
}

// Copies the settings into the controls. The lists are filled before anything is selected in them,
// because a selection needs its item to be there.
void fillDialog(Window dialog) {
    const Settings& settings = state().settings;
    setItemText(dialog, kIdName, settings.name);
    // The style setting holds the id of the radio button itself, so it serves directly as the
    // control to check.
    sendItem(dialog, settings.style, msg::ButtonSetCheck, 1);
    sendItem(dialog, kIdBold, msg::ButtonSetCheck, settings.bold ? 1 : 0);
    sendItem(dialog, kIdItalic, msg::ButtonSetCheck, settings.italic);
    for (const ColourName& entry : kColours)
        sendItem(dialog, kIdColours, msg::ListInsertItem, listindex::SortAscending,
                 fromPointer(entry.name));
    // The index has to be searched for after all inserts, since each sorted insert may move the
    // items. Without a match nothing is selected.
    const MsgResult found = sendItem(dialog, kIdColours, msg::ListSearchString,
                                     makeParam(listsearch::Prefix, listindex::First),
                                     fromPointer(settings.colour.c_str()));
    if (found != listindex::None)
        sendItem(dialog, kIdColours, msg::ListSelectItem, found, 1);
    for (const char* size : {"8", "9", "10", "12", "14"})
        sendItem(dialog, kIdSize, msg::ListInsertItem, listindex::End, fromPointer(size));
    // In a drop-down list, setting the text selects the item with that text, so the sizes must be
    // in the list by now.
    setItemText(dialog, kIdSize, settings.size);
    showNameCount(dialog);
}

// The reverse of fillDialog, run only for OK, so that Cancel leaves the settings as they were.
void readDialog(Window dialog) {
    Settings& settings = state().settings;
    settings.name = itemText(dialog, kIdName);
    // Only Framed is asked; in all other cases the style is Plain.
    settings.style = sendItem(dialog, kIdFramed, msg::ButtonQueryCheck) == 1 ? kIdFramed : kIdPlain;
    settings.bold = sendItem(dialog, kIdBold, msg::ButtonQueryCheck) == 1;
    // Italic is a three-state box, so its number is kept as 0, 1 or 2, whereas bold is reduced to
    // yes or no.
    settings.italic = static_cast<int>(sendItem(dialog, kIdItalic, msg::ButtonQueryCheck));
    const MsgResult selected =
        sendItem(dialog, kIdColours, msg::ListQuerySelection, listindex::First);
    // Without a selection the former colour stays.
    if (selected != listindex::None) {
        char text[64] = {};
        sendItem(dialog, kIdColours, msg::ListQueryItemText, makeParam(selected, sizeof text),
                 fromPointer(text));
        settings.colour = text;
    }
    settings.size = itemText(dialog, kIdSize);
}

// Handles the settings dialog. Cases that end in break also reach defaultDialogProc, while those
// that return are finished here.
MsgResult settingsProc(Window dialog, Msg message, MsgParam mp1, MsgParam mp2) {
    switch (message) {
    case msg::InitDialog:
        // Keeps the handle in the shared state while the dialog is open; Destroy sets it back to
        // kNoWindow.
        state().dialog = dialog;
        fillDialog(dialog);
        centreOnOwner(dialog, state().frame);
        return 0;
    case msg::Control: {
        const int id = lowWord(mp1);
        const int code = highWord(mp1);
        // Records every notification as "id:code", including those caused by fillDialog.
        state().notifications.push_back(std::to_string(id) + ":" + std::to_string(code));
        if (id == kIdName && code == notify::EntryChange)
            showNameCount(dialog);
        if (id == kIdColours && code == notify::ListSelect) {
            // The buffer starts empty, so with no selection the label reads just "Selected: ".
            char text[64] = {};
            const MsgResult selected =
                sendItem(dialog, kIdColours, msg::ListQuerySelection, listindex::First);
            if (selected != listindex::None)
                sendItem(dialog, kIdColours, msg::ListQueryItemText,
                         makeParam(selected, sizeof text), fromPointer(text));
            setItemText(dialog, kIdSelected, std::string("Selected: ") + text);
        }
        return 0;
    }
    case msg::MeasureItem: {
        const FontMetrics metrics = fontMetrics(FontSpec{"Sans", 9, 0});
        // The low word is the item height: one line of text and 6 pixels more.
        return makeParam(metrics.maxBaselineExtent + 6, 0);
    }
    case msg::DrawItem:
        ++state().drawItemCalls;
        drawColourItem(*toPointer<OwnerItem>(mp2));
        return 1;
    case msg::Command:
        // The controls are read before the command goes on to defaultDialogProc, which dismisses
        // the dialog.
        if (lowWord(mp1) == kIdOk)
            readDialog(dialog);
        break;
    case msg::Help:
        messageBox(dialog, "Choose a name, a style and a colour.", "Demo Settings Help",
                   mb::Ok | mb::Information);
        return 0;
    case msg::Destroy:
        state().dialog = kNoWindow;
        break;
    default:
        break;
    }
    return defaultDialogProc(dialog, message, mp1, mp2);
}

// --- The frame and its client ---------------------------------------------------------

WindowProc oldFrameProc = nullptr;

// The frame keeps the status field at the right end of the title row and
// the message line along its bottom.
MsgResult demoFrameProc(Window frame, Msg message, MsgParam mp1, MsgParam mp2) {
    // Only the layout message is changed; everything else behaves as in the standard frame.
    if (message != msg::FormatFrame)
        return callProc(oldFrameProc, frame, message, mp1, mp2);
    // The former procedure runs first, because the changes below start from the placements it has
    // entered.
    const MsgResult count = callProc(oldFrameProc, frame, message, mp1, mp2);
    auto* layout = toPointer<FrameLayout>(mp1);
    const State& s = state();
    // Without both windows there is nothing to fit in, and the standard layout stands.
    if (s.statusField == kNoWindow || s.messageLine == kNoWindow)
        return count;
    const int statusWidth =
        kStatusWidthChars * fontMetrics(FontSpec{"Sans", 9, 0}).averageCharWidth;
    const int lineHeight = fontMetrics(FontSpec{"Sans", 9, 0}).maxBaselineExtent + 6;
    // The row of the menu bar: the home button at its left, the status field
    // at its right.
    FramePlacement* bar = layout->find(frameControl(frame, frameid::Menu));
    // The bar is divided from both ends. If it runs from 0 to 560 and is 20 high, with a status
    // width of 108, the status field gets 452 to 560, the home button the square from 0 to 20, and
    // the menu what lies between. All changes through bar come before the push_back calls, since
    // adding to the list may move the element it points to.
    if (bar != nullptr) {
        Rect status = bar->rect;
        status.left = status.right - statusWidth;
        bar->rect.right = status.left;
        Rect home = bar->rect;
        home.right = home.left + bar->rect.height();
        bar->rect.left = home.right;
        layout->placements.push_back({s.statusField, status, true});
        // The last value is true only if the button exists.
        layout->placements.push_back({s.homeButton, home, s.homeButton != kNoWindow});
    }
    // A strip across the whole width at the bottom of the frame, where the rows begin at 0.
    layout->placements.push_back(
        {s.messageLine, Rect{0, 0, layout->frameSize.cx, lineHeight}, true});
    for (FramePlacement& placement : layout->placements) {
        if (placement.window == s.statusField || placement.window == s.messageLine ||
            placement.window == s.homeButton ||
            placement.window == frameControl(frame, frameid::Menu))
            continue;
        placement.rect.bottom += lineHeight; // scroll bar and client move up
        if (placement.window == frameControl(frame, frameid::VertScroll) ||
            placement.window == s.client)
            placement.rect.bottom = std::max(placement.rect.bottom, lineHeight);
        if (placement.window == frameControl(frame, frameid::HorzScroll))
            placement.rect.top += lineHeight;
    }
    // The count must include the placements added here, so the former procedure's answer no longer
    // serves.
    return static_cast<MsgResult>(layout->placements.size());
}

void showStatus() {
    char text[64];
    std::snprintf(text, sizeof text, "Ticks %d", state().ticks);
    setWindowText(state().statusField, text);
}

void showMessage(const std::string& text) {
    setWindowText(state().messageLine, text);
}

// The picture button draws its picture centred, the pressed one while held.
void paintHomeButton(const UserButton& button) {
    ++state().buttonPaints;
    Painter& painter = *button.painter;
    // The background is filled first, since the picture may not cover the whole button.
    painter.fillRect(button.rect, colour::PaleGray);
    const Bitmap picture = button.pressed ? state().homePressedPicture : state().homePicture;
    const Size size = bitmapSize(picture);
    // Half of the spare room goes on each side: a picture 20 wide in a button 30 wide starts 5
    // from the left.
    painter.drawBitmap(picture, button.rect.left + (button.rect.width() - size.cx) / 2,
                       button.rect.bottom + (button.rect.height() - size.cy) / 2);
}

void paintClient(Window client) {
    auto painter = beginPaint(client);
    if (!painter)
        return;
    const Rect area = clientRect(client);
    // Clears only the part that needs painting; the lines below are all drawn each time.
    painter->fillRect(painter->updateRect(), colour::White);
    painter->setFont(FontSpec{"Courier", 10, 0});
    const FontMetrics metrics = painter->metrics();
    const Settings& settings = state().settings;
    // Italic is mentioned only when its box is fully checked; the middle state, 2, adds nothing.
    const std::string lines[] = {
        "Name:    " + settings.name,
        std::string("Style:   ") + (settings.style == kIdFramed ? "framed" : "plain") +
            (settings.bold ? ", bold" : "") + (settings.italic == 1 ? ", italic" : ""),
        "Colour:  " + settings.colour,
        "Size:    " + settings.size,
        "Last command: " + std::to_string(state().lastCommand),
    };
    // Gives the baseline of the first line. With a top of 300, a line extent of 16 and a descender
    // of 4 it is 300 - 16 + 4 - 4 = 284, and the next is 268, as going down means subtracting.
    int y = area.top - metrics.maxBaselineExtent + metrics.descender - 4;
    int number = 1;
    for (const std::string& line : lines) {
        const std::string shown =
            state().lineNumbers ? (std::to_string(number) + "  " + line) : line;
        // All lines appear in the chosen colour, black if its name is unknown.
        painter->drawText(metrics.averageCharWidth, y, shown, colourOfItem(settings.colour));
        y -= metrics.maxBaselineExtent;
        ++number;
    }
}

// runDialog returns only when the dialog has been dismissed, with the id that ended it. By then
// settingsProc has stored the values if that was OK, so the message and the repaint show the new
// state.
void runSettings() {
    const MsgResult result =
        runDialog(kDesktopWindow, state().frame, settingsProc, resources(), kSettingsDialog);
    state().dialogResult = static_cast<int>(result);
    if (result == kIdOk)
        showMessage(loadString(resources(), 2).value_or(""));
    invalidate(state().client);
}

// Receives the commands of the menu, the keys and the home button, together with the timer and
// painting.
MsgResult clientProc(Window client, Msg message, MsgParam mp1, MsgParam mp2) {
    switch (message) {
    case msg::Create:
        // Runs for the life of the client; Destroy stops it.
        startTimer(client, kTickTimer, kTickPeriodMs);
        return 0;
    case msg::Paint:
        paintClient(client);
        return 0;
    case msg::Timer:
        if (mp1 == kTickTimer) {
            ++state().ticks;
            showStatus();
        }
        return 0;
    case msg::Command:
        state().lastCommand = lowWord(mp1);
        state().lastSource = lowWord(mp2);
        switch (lowWord(mp1)) {
        case kCmdSettings:
            runSettings();
            break;
        case kCmdMessageBox:
            // The second button, No, is the default, so pressing Enter does not open the settings.
            if (messageBox(state().frame, loadString(resources(), 3).value_or(""), "Demo",
                           mb::YesNo | mb::Query | mb::DefaultButton2) == mbid::Yes)
                runSettings();
            break;
        case kCmdExit:
            // Posted and not sent, so Close is handled after this command has finished, including
            // the invalidate below.
            post(client, msg::Close);
            break;
        case kIdHomeButton:
            showMessage("Home.");
            break;
        case kCmdLineNumbers:
            state().lineNumbers = !state().lineNumbers;
            // The check mark in the menu is set from the same flag the painting uses, so the two
            // agree.
            checkMenuItem(frameMenu(state().frame), kCmdLineNumbers, state().lineNumbers);
            break;
        default:
            break;
        }
        // Every command changes the "Last command" line, even one the switch does not know, so the
        // client is always repainted.
        invalidate(client);
        return 0;
    case msg::Control:
        // The home button has no look of its own. It asks for its painting through this
        // notification, with the painter and its pressed state behind mp2.
        if (lowWord(mp1) == kIdHomeButton && highWord(mp1) == notify::ButtonPaint) {
            paintHomeButton(*toPointer<UserButton>(mp2));
            return 1;
        }
        return 0;
    // Adds the first parameter to a running total and answers the new sum, so a sender gets the
    // result directly.
    case kMsgAddToTotal:
        state().total += static_cast<long>(mp1);
        return state().total;
    case msg::Close:
        // Close ends the message loop and does not destroy the window here.
        postQuit(0);
        return 0;
    case msg::Destroy:
        stopTimer(client, kTickTimer);
        return 0;
    default:
        return defaultWindowProc(client, message, mp1, mp2);
    }
}

} // namespace

// The single State of the program. Window procedures are plain functions without an object, so
// they reach their shared data through this call.
State& state() {
    static State instance;
    return instance;
}

// Built on first use and kept until the program ends. The frame is given its address, so it has to
// outlive the windows.
const ResourceModule& resources() {
    static const ResourceModule module = makeResources();
    return module;
}

// Creates the frame with its client and then the added children. It returns false if the window
// system or the frame cannot be set up.
bool createMainWindow() {
    if (!initialise())
        return false;
    registerClass(kClientClass, clientProc, classstyle::SizeRedraw, 4);
    const FrameWindows windows = createStandardFrame(
        kDesktopWindow, 0, frameflag::StandardWindow | frameflag::VertScroll, kClientClass,
        loadString(resources(), 1).value_or("Demo"), 0, &resources(), kMainResource);
    if (windows.frame == kNoWindow)
        return false;
    State& s = state();
    // Stored before the subclass goes in, because demoFrameProc and the commands look the windows
    // up in the state.
    s.frame = windows.frame;
    s.client = windows.client;
    // Created with no size, as are the message line and the home button; demoFrameProc gives them
    // their places.
    s.statusField = createWindow(windows.frame, controlclass::Static, "Ticks 0",
                                 style::Visible | staticstyle::Text | staticstyle::Centre |
                                     staticstyle::VCentre,
                                 0, 0, 0, 0, windows.frame, kIdStatusField);
    setPresParamColour(s.statusField, presparam::Background, colour::PaleGray);
    s.messageLine = createWindow(windows.frame, controlclass::Static, "Ready.",
                                 style::Visible | staticstyle::Text | staticstyle::VCentre, 0, 0, 0,
                                 0, windows.frame, kIdMessageLine);
    setPresParamColour(s.messageLine, presparam::Foreground, colour::Yellow);
    setPresParamColour(s.messageLine, presparam::Background, colour::Blue);
    s.homePicture = loadBitmap(resources(), kPictureHome);
    s.homePressedPicture = loadBitmap(resources(), kPictureHomePressed);
    s.homeButton =
        createWindow(windows.frame, controlclass::Button, "",
                     style::Visible | buttonstyle::UserButton | buttonstyle::NoPointerFocus, 0, 0,
                     0, 0, windows.frame, kIdHomeButton);
    // Comes after the three children exist, so the first layout that passes through demoFrameProc
    // already finds them.
    oldFrameProc = subclassWindow(windows.frame, demoFrameProc);
    setWindowPos(windows.frame, 80, 120, 560, 360);
    // Has the frame lay itself out again with the new procedure before it is shown, so the window
    // appears fully arranged.
    updateFrame(windows.frame);
    showWindow(windows.frame, true);
    setFocus(windows.client);
    return true;
}

} // namespace demo
