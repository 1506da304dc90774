// Message boxes and alarms, shown for people and scripted for tests.
#include "winsys/core_internal.h"

#include "winsys/msgbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>

namespace winsys {

using namespace detail;

namespace {

// Guards boxes, alarms and answers. It is not recursive, so no caller may hold it while a box is
// up: the box runs an event loop, and a handler there may sound an alarm or open another box,
// which locks it again.
std::mutex recordMutex;
std::vector<MessageBoxRecord> boxes;
std::vector<AlarmRecord> alarms;
std::deque<int> answers;
int scriptedOverride = -1; // -1: follow TALVORN_TEST
bool scriptedShown = false;

struct ButtonText {
    int id;
    const char* text;
};

constexpr ButtonText kButtonTexts[] = {
    {mbid::Ok, "OK"},       {mbid::Cancel, "Cancel"}, {mbid::Abort, "Abort"},
    {mbid::Retry, "Retry"}, {mbid::Ignore, "Ignore"}, {mbid::Yes, "Yes"},
    {mbid::No, "No"},       {mbid::Help, "Help"},     {mbid::Enter, "Enter"},
};

const char* buttonText(int id) {
    for (const ButtonText& entry : kButtonTexts)
        if (entry.id == id)
            return entry.text;
    return "?";
}

// Shows the box until a button is chosen; with scriptedAnswer set, that
// button is pressed as soon as the box is up.
int showBox(Window owner, const std::string& text, const std::string& title, std::uint32_t flags,
            std::optional<int> scriptedAnswer) {
    // The box takes the keyboard; when it closes, the toolkit activates the
    // box's parent window, which need not be the window that had the focus
    // (a dialog above its owner, when the box belongs to the owner).
    const QPointer<QWidget> focusBefore = QApplication::focusWidget();
    QWidget* ownerWidget = widgetOf(owner);
    QMessageBox box(ownerWidget != nullptr ? ownerWidget->window() : nullptr);
    // A title bar with the system menu; no minimise or maximise buttons.
    box.setWindowFlags(desktopDecorations(frameflag::TitleBar | frameflag::SysMenu, Qt::Dialog));
    box.setWindowTitle(toQt(title));
    box.setText(toQt(text));
    // The icon is a number in its own field, not a set of bits: IconAsterisk (0x30) contains the
    // bits of both IconQuestion (0x10) and IconExclamation (0x20), so the whole masked value is
    // compared.
    switch (flags & mb::IconMask) {
    case mb::IconQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case mb::IconExclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case mb::IconAsterisk:
        box.setIcon(QMessageBox::Information);
        break;
    case mb::IconHand:
        box.setIcon(QMessageBox::Critical);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    if (flags & mb::SystemModal)
        box.setWindowModality(Qt::ApplicationModal);
    const std::vector<int> ids = messageBoxButtons(flags);
    const int defaultId = messageBoxDefault(flags);
    std::map<QAbstractButton*, int> idOf;
    for (int id : ids) {
        // Qt takes a sole RejectRole button as the escape button, so Escape answers Cancel in an
        // OkCancel box and No in a YesNo box.
        const QMessageBox::ButtonRole role = id == mbid::Cancel || id == mbid::No
                                                 ? QMessageBox::RejectRole
                                                 : QMessageBox::AcceptRole;
        QPushButton* button = box.addButton(QString::fromLatin1(buttonText(id)), role);
        idOf[button] = id;
        if (id == defaultId)
            box.setDefaultButton(button);
    }
    // Help is added outside ids, so it can never become the default button. Being in idOf, it can
    // still be pressed by a script and returned as an answer.
    if (flags & mb::HelpButton)
        idOf[box.addButton(QStringLiteral("Help"), QMessageBox::HelpRole)] = mbid::Help;
    if (scriptedAnswer) {
        // The timer fires only once exec() below runs its event loop. The references stay valid
        // because exec() does not return before the box closes, and with the box as context the
        // call is dropped if the box goes first.
        QTimer::singleShot(0, &box, [&box, &idOf, answer = *scriptedAnswer] {
            for (const auto& [button, id] : idOf)
                if (id == answer) {
                    button->click();
                    return;
                }
            // No button has the scripted id, so the box closes with nothing clicked and the
            // fallback below decides: Yes scripted for an OkCancel box comes back as Cancel, Ok
            // scripted for a YesNo box as its default button.
            box.reject();
        });
    }
    box.exec();
    box.hide();
    // The focus widget may have been destroyed while exec() handled events; the QPointer is then
    // null instead of dangling.
    giveFocusBack(focusBefore, owner, true);
    auto found = idOf.find(box.clickedButton());
    if (found == idOf.end())
        return ids.back() == mbid::Cancel ? mbid::Cancel : defaultId;
    return found->second;
}

} // namespace

bool messageBoxesScripted() {
    // Once setMessageBoxesScripted has been called, with false as well as true, the environment no
    // longer counts.
    if (scriptedOverride >= 0)
        return scriptedOverride == 1;
    const char* test = std::getenv("TALVORN_TEST");
    // Only the first character is looked at: unset, empty, "0" and "01" mean off, "1" and "yes"
    // mean on.
    return test != nullptr && *test != '\0' && *test != '0';
}

void setMessageBoxesScripted(bool scripted) {
    scriptedOverride = scripted ? 1 : 0;
}

void setScriptedBoxesShown(bool shown) {
    scriptedShown = shown;
}

// The list is never empty, and Cancel, where present, comes last. messageBoxDefault picks by
// position and showBox reads the last entry, so both depend on this order. Unlisted styles (9 to
// 15) get a single Ok.
std::vector<int> messageBoxButtons(std::uint32_t flags) {
    switch (flags & mb::ButtonMask) {
    case mb::OkCancel:
        return {mbid::Ok, mbid::Cancel};
    case mb::RetryCancel:
        return {mbid::Retry, mbid::Cancel};
    case mb::AbortRetryIgnore:
        return {mbid::Abort, mbid::Retry, mbid::Ignore};
    case mb::YesNo:
        return {mbid::Yes, mbid::No};
    case mb::YesNoCancel:
        return {mbid::Yes, mbid::No, mbid::Cancel};
    case mb::Cancel:
        return {mbid::Cancel};
    case mb::Enter:
        return {mbid::Enter};
    case mb::EnterCancel:
        return {mbid::Enter, mbid::Cancel};
    default:
        return {mbid::Ok};
    }
}

int messageBoxDefault(std::uint32_t flags) {
    const std::vector<int> ids = messageBoxButtons(flags);
    std::size_t index = 0;
    switch (flags & mb::DefaultMask) {
    case mb::DefaultButton2:
        index = 1;
        break;
    case mb::DefaultButton3:
        index = 2;
        break;
    default:
        index = 0;
        break;
    }
    // YesNo with DefaultButton2 (0x0104) gives index 1, No. OkCancel with DefaultButton3 (0x0201)
    // gives index 2, past its two buttons, so the first one, Ok, is used.
    return index < ids.size() ? ids[index] : ids.front();
}

int messageBox(Window owner, const std::string& text, const std::string& title, std::uint32_t flags,
               int helpId) {
    (void)helpId;
    int answer = 0;
    if (messageBoxesScripted()) {
        {
            std::lock_guard lock(recordMutex);
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            } else {
                answer = messageBoxDefault(flags);
            }
        }
        // Off the window thread the scripted answer stands without a box. When shown, the button
        // actually pressed replaces it.
        if (scriptedShown && isWindowThread())
            answer = showBox(owner, text, title, flags, answer);
    } else if (initialise() && isWindowThread()) {
        answer = showBox(owner, text, title, flags, std::nullopt);
    } else {
        // Boxes belong to the window thread; elsewhere none can be shown.
        answer = mbid::Error;
    }
    // Recorded after the box has closed, so a box opened from within another one's event loop
    // comes first in the record. Error answers are recorded too.
    std::lock_guard lock(recordMutex);
    boxes.push_back(MessageBoxRecord{owner, text, title, flags, answer});
    return answer;
}

void alarm(Alarm kind) {
    {
        std::lock_guard lock(recordMutex);
        alarms.push_back(AlarmRecord{false, kind, 0, 0});
    }
    if (!messageBoxesScripted() && QApplication::instance() != nullptr)
        QApplication::beep();
}

void tone(int frequency, int durationMs) {
    {
        std::lock_guard lock(recordMutex);
        // Alarm::Note only fills the field here; isTone tells readers to use the frequency and
        // duration instead.
        alarms.push_back(AlarmRecord{true, Alarm::Note, frequency, durationMs});
    }
    // The toolkit has no tones of a given pitch: a beep stands for one.
    if (!messageBoxesScripted() && QApplication::instance() != nullptr)
        QApplication::beep();
}

void queueMessageBoxAnswer(int answer) {
    std::lock_guard lock(recordMutex);
    answers.push_back(answer);
}

std::vector<MessageBoxRecord> recordedMessageBoxes() {
    // The caller gets a copy made under the lock, which later boxes do not change.
    std::lock_guard lock(recordMutex);
    return boxes;
}

std::vector<AlarmRecord> recordedAlarms() {
    std::lock_guard lock(recordMutex);
    return alarms;
}

void clearMessageBoxRecords() {
    std::lock_guard lock(recordMutex);
    boxes.clear();
    alarms.clear();
    // Unused answers go too, so they cannot reach a later test's boxes. The scripted and shown
    // switches keep their values.
    answers.clear();
}

} // namespace winsys
