// "Create append for current forum..." (Ctrl+A) and "Modify current
// append..." (Ctrl+M): the append file is written in the append directory
// and opened in the built-in editor or the editor the settings name.

#include "browser/app/compose_commands.h"

#include "browser/app/app_ids.h"
#include "browser/app/find_commands.h"
#include "browser/core/compose.h"
#include "browser/core/control_file.h"
#include "browser/core/ui_sink.h"
#include "editor/editor.h"
#include "platform/codepage.h"
#include "platform/dosfs.h"
#include "platform/process.h"
#include "winsys/clipboard.h"
#include "winsys/msgbox.h"

#include <ctime>
#include <string>

namespace talvorn {

using namespace winsys;

namespace {

constexpr const char* kBuiltInEditor = "TALVORN.EXE";

void ShowRc(BrowseWindow& window, int rc, const std::string& text) {
    ShowError(window.hwndFrame, "RC= " + std::to_string(rc) + " on " + text);
}

// The text of the file; false (with the message shown) when the clipboard
// cannot be read for a modification.
bool ComposedText(BrowseWindow& window, bool modify, const std::string& target, std::string& text) {
    const browser::BrowserWindowData& d = window.data;
    const browser::AppendLines append = browser::CurrentAppendLines(d);
    const std::string subject = browser::AppendSubject(d, append);
    const std::string reference = browser::AppendReference(d, append);
    if (!modify) {
        text = browser::NewAppendText(subject, reference, target, browser::ReadSignature());
        return true;
    }
    ClipboardSession clipboard(window.hwndClient);
    if (!clipboard.isOpen()) {
        ShowError(window.hwndFrame, "Error reading current append text from clipboard.");
        return false;
    }
    text.clear();
    if (const std::optional<std::string> copied = clipboardText())
        text =
            browser::ModificationAppendText(*copied, target, browser::ModificationWords(reference));
    return true;
}

int OpenAppendEditor(BrowseWindow& window, const std::string& path) {
    const std::string editorSpec = window.data.settings.EditorSpec;
    const std::string upper = platform::ToUpper(editorSpec, platform::ProcessCodePage());
    if (upper.find(kBuiltInEditor) != std::string::npos) {
        const std::string title = "Edit append " + path;
        // A window that cannot be made has said so; the file is kept.
        return editor::OpenEditor(window.hwndClient, path, title, true) != kNoWindow
                   ? 0
                   : platform::kGeneralFailure;
    }
    platform::StartOptions options;
    options.windowed = true;
    const std::vector<std::string> arguments = {path};
    const platform::Rc rc = platform::StartProgram(options, editorSpec, arguments);
    if (rc != platform::kOk) {
        ShowRc(window, rc, platform::StartCommandText(options, editorSpec, arguments));
        platform::DeleteFile(path);
    }
    return rc;
}

} // namespace

int CreateAppend(BrowseWindow& window, bool modify) {
    browser::BrowserWindowData& d = window.data;
    // Step 1: the name from the date and time (the first free slot, below).
    const std::time_t clock = std::time(nullptr);
    std::tm now{};
    localtime_r(&clock, &now);

    // Step 2: the target.
    const browser::AppendTargetInfo target =
        browser::AppendTarget(d.FileName, browser::ControlData());
    if (!browser::ValidAppendTarget(target)) {
        ShowError(window.hwndFrame,
                  browser::FormatText("Unable to create append for %s; Probable cause: "
                                      "HOSTSERVER= statement in TALVORN.CTL is missing for this "
                                      "forum's subdirectory.  Fix, then restart TALVORN.",
                                      target.text));
        return browser::kAppendNoTarget;
    }

    // Step 4: the file.
    std::string path;
    platform::File file;
    if (browser::CreateAppendFile(d.settings.AppendDir, now, path, file) != platform::kOk) {
        ShowError(window.hwndFrame, browser::FormatText("Unable to open Append File %s", path));
        return browser::kAppendCannotCreate;
    }

    // Steps 3, 5 and 6: the text.
    std::string text;
    if (!ComposedText(window, modify, target.text, text)) {
        file.close();
        platform::DeleteFile(path);
        return browser::kAppendNoClipboard;
    }
    std::size_t written = 0;
    platform::Rc rc = platform::kOk;
    if (!text.empty())
        rc = file.write(text.data(), text.size(), written);
    // Step 7: a file that was not written whole gets no editor.
    const platform::Rc closed = file.close();
    if (rc == platform::kOk)
        rc = closed;
    if (rc != platform::kOk) {
        ShowRc(window, rc, path);
        platform::DeleteFile(path);
        return rc;
    }

    // Steps 8 and 9: the editor.
    return OpenAppendEditor(window, path);
}

bool ComposeCommand(BrowseWindow& window, int command) {
    if (command != CMD_CREATE_APPEND && command != CMD_MODIFY_APPEND)
        return false;
    if (window.data.LinesShown == 0) {
        alarm(Alarm::Warning);
        return true;
    }
    if (command == CMD_CREATE_APPEND) {
        CreateAppend(window, false);
        return true;
    }
    // A modification is made of the copied append only: when the copy
    // fails, the clipboard holds something else.
    if (CopyCurrentAppend(window))
        CreateAppend(window, true);
    return true;
}

} // namespace talvorn
