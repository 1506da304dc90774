// The multi-line edit control: text in the process code page with CR LF
// line ends going in (import) and out (export) in pieces, a capacity of its
// own, word wrap, selection, undo and the clipboard, and notifications to
// its owner on every change of text, cursor or selection.
#include "winsys/core_internal.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cstring>

namespace winsys::detail {

namespace {

// Puts a message interface on a QPlainTextEdit. makeMle builds the widget, attaches an MleState to
// it as a property and connects the document's signals, which enforce the limit and notify the
// owner. mleProc then finds the widget by its window handle and turns each message into a cursor,
// document or widget call. Input messages are left to the toolkit, except that a character sent by
// the program is first replayed as a Qt key event. Edits made by message and by keyboard both
// change the document, so both pass through the same signal handlers.
bool isInput(Msg message) {
    return message == msg::Char ||
           (message >= msg::MouseMove && message <= msg::Button3DoubleClick);
}

// The parameter is a pointer to zero-terminated text; null counts as empty text.
std::string textParam(MsgParam p) {
    const char* text = toPointer<const char>(p);
    return text == nullptr ? std::string() : std::string(text);
}

struct MleState {
    int limit = -1; // set by the program; -1 none
    // True while the excess text is being removed, so that the signals of this removal are
    // ignored.
    bool reverting = false;
    // Set when text was cut off; the textChanged handler that follows reports it once and clears
    // it.
    bool overflowed = false;
    // The text in CR LF form, kept while the document's revision is the same.
    int exportRevision = -1;
    std::string exported;
};

// The property holds a plain pointer, valid as long as the widget lives.
MleState* stateOf(QPlainTextEdit* edit) {
    return static_cast<MleState*>(edit->property("winsysMle").value<void*>());
}

// The capacity holds even when the program sets no limit or a larger one; a limit of 0 allows no
// text at all.
int effectiveLimit(const MleState& state) {
    return state.limit < 0 ? kMleCapacity : std::min(state.limit, kMleCapacity);
}

int textLength(const QPlainTextEdit* edit) {
    // Qt counts the closing paragraph separator too, so an empty document has 1 character and
    // gives 0 here. A line end counts as one character, while the export writes two bytes for it.
    return edit->document()->characterCount() - 1;
}

int clampedPosition(const QPlainTextEdit* edit, MsgParam position) {
    // Clamped before the conversion to int, so a value too large for int ends at the text's end
    // instead of wrapping.
    return static_cast<int>(std::clamp<MsgParam>(position, 0, textLength(edit)));
}

// Code-page bytes with any of CR LF, LF or CR as line end, as the toolkit's
// text with one line feed per line end.
QString importedText(const char* bytes, std::size_t count) {
    std::string text;
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        // Example: "a", CR, LF, "b", CR, "c" becomes "a", LF, "b", LF, "c"; the LF after the first
        // CR is skipped as part of the pair.
        if (c == '\r') {
            text += '\n';
            if (i + 1 < count && bytes[i + 1] == '\n')
                ++i;
        } else {
            text += c;
        }
    }
    return toQt(text);
}

// The document's text as code-page bytes with CR LF line ends.  The raw text
// keeps characters the plain text would change (no-break spaces).
const std::string& exportedText(QPlainTextEdit* edit, MleState& state) {
    QTextDocument* document = edit->document();
    // Exporting in pieces calls this once per piece; the conversion is repeated only after the
    // document has changed. The returned reference shows the new text after the next rebuild.
    if (state.exportRevision == document->revision())
        return state.exported;
    QString raw = document->toRawText();
    // The raw text marks line ends with Unicode separators, which must become line feeds before
    // the conversion to the code page.
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    raw.replace(QChar::LineSeparator, QLatin1Char('\n'));
    const std::string lines = fromQt(raw);
    state.exported.clear();
    // Room for one added CR per 16 bytes: 1600 bytes reserve 1700. More line ends only make the
    // string grow.
    state.exported.reserve(lines.size() + lines.size() / 16);
    for (char c : lines) {
        if (c == '\n')
            state.exported += '\r';
        state.exported += c;
    }
    state.exportRevision = document->revision();
    return state.exported;
}

MsgResult exportText(QPlainTextEdit* edit, MleState& state, MleExportRequest* request) {
    if (request == nullptr || request->buffer == nullptr || request->count <= 0)
        return 0;
    const std::string& text = exportedText(edit, state);
    // The position counts bytes of the CR LF form, not document characters; a negative one starts
    // at 0.
    const auto position = static_cast<std::size_t>(std::max(request->position, 0));
    if (position >= text.size())
        return 0;
    const std::size_t count =
        std::min(text.size() - position, static_cast<std::size_t>(request->count));
    std::memcpy(request->buffer, text.data() + position, count);
    // Moves the request on, so the caller can repeat it until 0 comes back: 10 bytes read with a
    // count of 4 give 4, 4, 2 and 0. No terminating zero is written.
    request->position = static_cast<int>(position + count);
    return static_cast<MsgResult>(count);
}

int qtKeyOf(int virtualKey) {
    switch (virtualKey) {
    case vkey::Up:
        return Qt::Key_Up;
    case vkey::Down:
        return Qt::Key_Down;
    case vkey::Left:
        return Qt::Key_Left;
    case vkey::Right:
        return Qt::Key_Right;
    case vkey::Home:
        return Qt::Key_Home;
    case vkey::End:
        return Qt::Key_End;
    case vkey::PageUp:
        return Qt::Key_PageUp;
    case vkey::PageDown:
        return Qt::Key_PageDown;
    case vkey::Delete:
        return Qt::Key_Delete;
    case vkey::Backspace:
        return Qt::Key_Backspace;
    case vkey::Newline:
        return Qt::Key_Return;
    case vkey::Enter:
        return Qt::Key_Enter;
    case vkey::Tab:
        return Qt::Key_Tab;
    default:
        // Tells the caller that there is no matching key, so it can fall back to the character.
        return Qt::Key_unknown;
    }
}

// A key a program sends the control (not one the keyboard gave): the
// control acts on it as on a key from the keyboard.
void keyFromProgram(QPlainTextEdit* edit, MsgParam mp1, MsgParam mp2) {
    // The flags are in the low word of mp1; mp2 has the character in its low word and the virtual
    // key in its high word.
    const int flags = lowWord(mp1);
    Qt::KeyboardModifiers modifiers;
    if (flags & keyflag::Shift)
        modifiers |= Qt::ShiftModifier;
    if (flags & keyflag::Ctrl)
        modifiers |= Qt::ControlModifier;
    if (flags & keyflag::Alt)
        modifiers |= Qt::AltModifier;
    int key = Qt::Key_unknown;
    QString text;
    if (flags & keyflag::VirtualKey)
        key = qtKeyOf(highWord(mp2));
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        text = QStringLiteral("\r");
    // The character is used only when no known virtual key was given, so a message carrying both
    // acts as the key alone.
    if (key == Qt::Key_unknown && (flags & keyflag::Char) && lowWord(mp2) != 0)
        text = toQt(std::string(1, static_cast<char>(lowWord(mp2))));
    if (key == Qt::Key_unknown && text.isEmpty())
        return;
    const QEvent::Type type = (flags & keyflag::KeyUp) ? QEvent::KeyRelease : QEvent::KeyPress;
    QKeyEvent event(type, key, modifiers, text);
    // sendEvent returns after the event has been handled, so the event can live on the stack.
    QCoreApplication::sendEvent(edit, &event);
}

} // namespace

MsgResult mleProc(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    WindowObject* object = find(window);
    if (object == nullptr)
        return 0;
    auto* edit = qobject_cast<QPlainTextEdit*>(object->widget.data());
    // Comes before the check for a missing widget, so input goes to the toolkit in either case.
    if (isInput(message)) {
        // While toolkit input is being routed the key already comes from the toolkit; replaying it
        // would type it twice.
        if (message == msg::Char && edit != nullptr && !routingToolkitInput())
            keyFromProgram(edit, mp1, mp2);
        return passToToolkit();
    }
    if (edit == nullptr)
        return 0;
    MleState* state = stateOf(edit);
    // This is a copy: edits through it change the document, but the visible cursor and selection
    // follow only after setTextCursor.
    QTextCursor cursor = edit->textCursor();
    switch (message) {
    case msg::MleSetTextLimit:
        // Text already present is not shortened; the limit is applied when text is added.
        state->limit = static_cast<int>(mp1);
        return 1;
    case msg::MleQueryTextLimit:
        // Gives the value as set, -1 for none, not the capacity that applies as well.
        return state->limit;
    case msg::MleSetReadOnly: {
        const bool previous = edit->isReadOnly();
        edit->setReadOnly(mp1 != 0);
        return previous ? 1 : 0;
    }
    case msg::MleQueryReadOnly:
        return edit->isReadOnly() ? 1 : 0;
    case msg::MleQueryChanged:
        return edit->document()->isModified() ? 1 : 0;
    case msg::MleSetChanged: {
        const bool previous = edit->document()->isModified();
        edit->document()->setModified(mp1 != 0);
        return previous ? 1 : 0;
    }
    case msg::MleQueryLineCount:
        // Counts paragraphs, so lines made by word wrap do not add to it; an empty text has 1.
        return edit->document()->blockCount();
    case msg::MleSetWrap:
        edit->setLineWrapMode(mp1 != 0 ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        return 1;
    case msg::MleQueryWrap:
        return edit->lineWrapMode() == QPlainTextEdit::NoWrap ? 0 : 1;
    case msg::MleQueryTextLength:
        return textLength(edit);
    case msg::MleQueryCursorLine:
        return cursor.blockNumber();
    case msg::MleQueryCursorColumn:
        return cursor.positionInBlock();
    case msg::MleInsert:
        // Replaces the selection if there is one.
        cursor.insertText(toQt(textParam(mp1)));
        edit->setTextCursor(cursor);
        return 1;
    case msg::MleImport: {
        const char* bytes = toPointer<const char>(mp1);
        // mp2 is the number of bytes, so the text needs no terminating zero.
        if (bytes == nullptr || mp2 <= 0)
            return 0;
        const int before = textLength(edit);
        cursor.insertText(importedText(bytes, static_cast<std::size_t>(mp2)));
        edit->setTextCursor(cursor);
        // The net growth in characters, after any cut at the limit. CR LF counts once: 4 bytes
        // "a", CR, LF, "b" put into an empty text give 3. A replaced selection lowers the result,
        // even below 0.
        return textLength(edit) - before;
    }
    case msg::MleExport:
        return exportText(edit, *state, toPointer<MleExportRequest>(mp1));
    case msg::MleSetSelection:
        // The first position becomes the anchor and the second the cursor, so a selection can run
        // backwards: 8 and 3 give anchor 8, cursor 3, minimum 3 and maximum 8.
        cursor.setPosition(clampedPosition(edit, mp1));
        cursor.setPosition(clampedPosition(edit, mp2), QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
        return 1;
    case msg::MleQuerySelection:
        switch (static_cast<int>(mp1)) {
        case mlesel::Anchor:
            return cursor.anchor();
        case mlesel::Cursor:
            return cursor.position();
        case mlesel::Min:
            return cursor.selectionStart();
        case mlesel::Max:
            return cursor.selectionEnd();
        default:
            return 0;
        }
    case msg::MleQueryUndo:
        return edit->document()->isUndoAvailable() ? 1 : 0;
    case msg::MleResetUndo:
        edit->document()->clearUndoRedoStacks();
        return 1;
    case msg::MleUndo:
        edit->undo();
        return 1;
    case msg::MleCut:
        edit->cut();
        return 1;
    case msg::MleCopy:
        edit->copy();
        return 1;
    case msg::MlePaste:
        edit->paste();
        return 1;
    case msg::MleClear:
        // Unlike MleCut, this leaves the clipboard as it is.
        cursor.removeSelectedText();
        edit->setTextCursor(cursor);
        return 1;
    case msg::MleDisableRefresh:
        // A plain switch, not a count: one MleEnableRefresh ends any number of these.
        edit->setUpdatesEnabled(false);
        return 1;
    case msg::MleEnableRefresh:
        edit->setUpdatesEnabled(true);
        edit->viewport()->update();
        return 1;
    default:
        return 0;
    }
}

QWidget* makeMle(WindowObject& object, QWidget* parent, const std::string& text) {
    auto* edit = new QPlainTextEdit(parent);
    auto* state = new MleState;
    edit->setProperty("winsysMle", QVariant::fromValue<void*>(state));
    // Ties the state to the widget's life, since the property does not own what its pointer refers
    // to.
    QObject::connect(edit, &QObject::destroyed, [state] { delete state; });
    // Set before the handlers below are connected, so the starting text sends no notifications.
    edit->setPlainText(toQt(text));
    edit->setReadOnly(object.style & mlestyle::ReadOnly);
    edit->setLineWrapMode((object.style & mlestyle::WordWrap) ? QPlainTextEdit::WidgetWidth
                                                              : QPlainTextEdit::NoWrap);
    // Without the style the scroll bar stays hidden even when the text does not fit.
    edit->setVerticalScrollBarPolicy((object.style & mlestyle::VScroll) ? Qt::ScrollBarAsNeeded
                                                                        : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy((object.style & mlestyle::HScroll) ? Qt::ScrollBarAsNeeded
                                                                          : Qt::ScrollBarAlwaysOff);
    if (!(object.style & mlestyle::Border))
        edit->setFrameStyle(QFrame::NoFrame);
    // With this style the Tab key moves the focus instead of inserting a tab.
    edit->setTabChangesFocus(object.style & mlestyle::IgnoreTab);
    // The handlers keep the handle, not the object; notifyOwner looks it up each time and does
    // nothing if the window is gone.
    const Window handle = object.handle;
    // Text beyond the limit (or the capacity) is cut off where it came in,
    // and the owner told.
    QObject::connect(edit->document(), &QTextDocument::contentsChange,
                     [edit, state](int position, int, int added) {
                         if (state->reverting)
                             return;
                         // Never more than was just added, so older text stays and a pure deletion
                         // cuts nothing. With a limit of 10 and 8 characters present, inserting 5
                         // at position 2 gives 13, an excess of min(3, 5) = 3.
                         const int excess =
                             std::min(textLength(edit) - effectiveLimit(*state), added);
                         if (excess <= 0)
                             return;
                         state->reverting = true;
                         QTextCursor cut(edit->document());
                         // Selects the tail of the new text: in that example positions 4 to 7,
                         // which keeps the first 2 inserted characters.
                         cut.setPosition(position + added - excess);
                         cut.setPosition(position + added, QTextCursor::KeepAnchor);
                         // Raises the document's signals again from inside this handler; reverting
                         // makes the nested calls return at once.
                         cut.removeSelectedText();
                         state->reverting = false;
                         state->overflowed = true;
                     });
    QObject::connect(edit, &QPlainTextEdit::textChanged, [handle, state] {
        if (state->reverting)
            return;
        if (state->overflowed) {
            // Cleared before the notification, because the owner may change the text while
            // handling it and so come back here.
            state->overflowed = false;
            notifyOwner(handle, notify::MleOverflow, static_cast<MsgParam>(handle));
        }
        notifyOwner(handle, notify::MleChange, static_cast<MsgParam>(handle));
    });
    // Cursor moves and selection changes share one notification code, so a single action can send
    // it twice.
    QObject::connect(edit, &QPlainTextEdit::cursorPositionChanged, [handle] {
        notifyOwner(handle, notify::MleSelectionChange, static_cast<MsgParam>(handle));
    });
    QObject::connect(edit, &QPlainTextEdit::selectionChanged, [handle] {
        notifyOwner(handle, notify::MleSelectionChange, static_cast<MsgParam>(handle));
    });
    return edit;
}

} // namespace winsys::detail
