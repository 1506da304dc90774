// TVUPLD's resources: dialog 400, its help keys and help table 1999.

#include "upload/tvupld.h"
#include "upload/upload_ids.h"
#include "winsys/controls.h"

namespace upload {
namespace {

using namespace winsys;

constexpr std::uint32_t kVisible = style::Visible;
constexpr std::uint32_t kTab = style::TabStop;
constexpr std::uint32_t kGroup = style::Group;
constexpr std::uint32_t kLabel = kVisible | staticstyle::Text | staticstyle::VCentre;
constexpr std::uint32_t kEntry =
    kVisible | kTab | kGroup | entrystyle::Margin | entrystyle::AutoScroll;
constexpr std::uint32_t kPush = kVisible | kTab | buttonstyle::PushButton;
constexpr std::uint32_t kRadio = kVisible | buttonstyle::AutoRadioButton;

constexpr int kButtonWidth = 44;
constexpr int kButtonStep = 48;
constexpr int kSessionStep = 46;

DialogTemplate UploadDialog() {
    DialogTemplate d;
    d.id = DLG_UPLOAD;
    d.title = "TVUPLD";
    d.cx = 300;
    d.cy = 204;
    d.frameFlags |= frameflag::MinButton | frameflag::TaskList;
    d.controls = {
        {controlclass::Static, "Choose 3270 Session", ID_UPLOAD_SESSIONS, 8, 168, 284, 30,
         kVisible | staticstyle::GroupBox},
    };
    for (int k = 0; k < hostlib::kSessionButtons; ++k) {
        d.controls.push_back({controlclass::Button, std::string("- ") + static_cast<char>('A' + k),
                              ID_UPLOAD_FIRST_SESSION + k, 16 + k * kSessionStep, 174, 40, 12,
                              kRadio | (k == 0 ? kTab | kGroup : 0)});
    }
    const std::vector<ControlTemplate> rest = {
        {controlclass::Static, "Select Append Files for Processing:", ID_UPLOAD_LIST_LABEL, 8, 154,
         284, 10, kLabel},
        {controlclass::ListBox, "", ID_UPLOAD_LIST, 8, 54, 284, 98,
         kVisible | kTab | kGroup | liststyle::MultipleSel, "10.System Monospaced"},
        {controlclass::Static, "List FileSpec(s):", ID_UPLOAD_SPEC_LABEL, 8, 38, 70, 10, kLabel},
        {controlclass::Entry, "C:\\APPEND", ID_UPLOAD_SPEC, 80, 38, 210, 10, kEntry, "",
         static_cast<int>(kFileSpecLength)},
        {controlclass::Button, "List", ID_UPLOAD_LIST_BUTTON, 8, 18, kButtonWidth, 14,
         kPush | kGroup | buttonstyle::Default},
        {controlclass::Button, "View", ID_UPLOAD_VIEW, 8 + kButtonStep, 18, kButtonWidth, 14,
         kPush},
        {controlclass::Button, "Send", ID_UPLOAD_SEND, 8 + 2 * kButtonStep, 18, kButtonWidth, 14,
         kPush},
        {controlclass::Button, "Erase", ID_UPLOAD_ERASE, 8 + 3 * kButtonStep, 18, kButtonWidth, 14,
         kPush},
        {controlclass::Button, "Cancel", ID_UPLOAD_CANCEL, 8 + 4 * kButtonStep, 18, kButtonWidth,
         14, kPush},
        {controlclass::Button, "Help", ID_UPLOAD_HELP, 8 + 5 * kButtonStep, 18, kButtonWidth, 14,
         kPush | buttonstyle::Help},
        {controlclass::Static, "", ID_UPLOAD_STATUS, 8, 4, 284, 10, kLabel, "10.Tms Rmn"},
    };
    d.controls.insert(d.controls.end(), rest.begin(), rest.end());
    return d;
}

ResourceModule MakeResources() {
    ResourceModule module;
    module.name = "TVUPLD";
    module.dialogs = {UploadDialog()};
    return module;
}

} // namespace

const ResourceModule& Resources() {
    static const ResourceModule module = MakeResources();
    return module;
}

const winsys::HelpTable& HelpTable() {
    static const winsys::HelpTable table{kUploadHelpTable, {{DLG_UPLOAD, HELP_UPLOAD, {}}}};
    return table;
}

} // namespace upload
