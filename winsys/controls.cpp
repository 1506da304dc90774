// The built-in controls: static text and rectangles, buttons, entry fields,
// list boxes, combination boxes, scroll bars and the multi-line edit.
#include "winsys/core_internal.h"

#include "platform/codepage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTextDocument>

#include <algorithm>
#include <cstring>

namespace winsys::detail {

namespace {

constexpr int kDefaultEntryLimit = 32;
constexpr int kListItemHandleRole = Qt::UserRole + 1;
// The item's text as the program gave it (code page bytes), so that the
// program reads it back, and finds and sorts by it, without a conversion.
constexpr int kListItemBytesRole = Qt::UserRole + 2;

std::uint32_t kindOf(std::uint32_t styleBits, std::uint32_t mask) {
    return styleBits & mask;
}

// Compares code-page texts ignoring letter case.
int compareFolded(const std::string& a, const std::string& b) {
    const unsigned char* table = platform::UpperCaseTable(platform::ProcessCodePage());
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = table[static_cast<unsigned char>(a[i])];
        const int y = table[static_cast<unsigned char>(b[i])];
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::string folded(const std::string& text) {
    return platform::ToUpper(text, platform::ProcessCodePage());
}

std::string textParam(MsgParam p) {
    const char* text = toPointer<const char>(p);
    return text == nullptr ? std::string() : std::string(text);
}

std::string itemText(const ListItem& item) {
    return item.text == nullptr ? std::string() : std::string(item.text);
}

// Copies text into a caller's buffer of size bytes, NUL-terminated; returns
// the length copied.
int copyOut(const std::string& text, MsgParam buffer, int size) {
    char* out = toPointer<char>(buffer);
    if (out == nullptr || size <= 0)
        return 0;
    const int length = std::min(static_cast<int>(text.size()), size - 1);
    std::memcpy(out, text.data(), static_cast<std::size_t>(length));
    out[length] = '\0';
    return length;
}

// --- Input from the toolkit through the procedure chain --------------------

Msg mouseMessageOf(const QMouseEvent& event) {
    int button = 0;
    switch (event.button()) {
    case Qt::LeftButton:
        button = 1;
        break;
    case Qt::RightButton:
        button = 2;
        break;
    case Qt::MiddleButton:
        button = 3;
        break;
    default:
        return msg::Null;
    }
    const Msg base = static_cast<Msg>(msg::Button1Down + 3 * (button - 1));
    if (event.type() == QEvent::MouseButtonPress)
        return base;
    if (event.type() == QEvent::MouseButtonRelease)
        return base + 1;
    return base + 2;
}

// Runs a toolkit input event through the control's procedure chain; true
// when a subclass procedure swallowed it.
thread_local int toolkitInputDepth = 0;

bool routeThroughProcedures(Window control, Msg message, MsgParam mp1, MsgParam mp2) {
    const bool saved = toolkitHandlingAsked();
    resetToolkitHandling(false);
    ++toolkitInputDepth;
    dispatch(control, message, mp1, mp2);
    --toolkitInputDepth;
    const bool toToolkit = toolkitHandlingAsked();
    resetToolkitHandling(saved);
    return !toToolkit;
}

MsgResult staticProc(Window window, Msg message, MsgParam mp1, MsgParam mp2);

class ControlFilter : public QObject {
public:
    explicit ControlFilter(Window control, QObject* parent) : QObject(parent), control_(control) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        WindowObject* object = find(control_);
        if (object == nullptr)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const KeyMessage key = keyMessageOf(*static_cast<QKeyEvent*>(event));
            return routeThroughProcedures(control_, msg::Char, keyParam1(key), keyParam2(key));
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const Msg message = mouseMessageOf(*mouse);
            if (message == msg::Null)
                return false;
            auto* widget = static_cast<QWidget*>(watched);
            const QPoint local = mouse->position().toPoint();
            const Point p{local.x(), widget->height() - 1 - local.y()};
            return routeThroughProcedures(control_, message, fromPoint(p), 0);
        }
        case QEvent::Paint:
            return paintThroughProcedures(*object, static_cast<QWidget*>(watched),
                                          static_cast<QPaintEvent*>(event));
        case QEvent::FocusIn:
            focusNotify(*object, true);
            return false;
        case QEvent::FocusOut:
            focusNotify(*object, false);
            return false;
        default:
            return false;
        }
    }

private:
    // A static control whose procedure was replaced paints through it: the
    // procedure may draw with beginPaint, or pass the message on to let the
    // control draw itself.
    bool paintThroughProcedures(WindowObject& object, QWidget* widget, QPaintEvent* event) {
        if (object.kind != Kind::Static || object.proc == staticProc ||
            widget != object.widget.data())
            return false;
        bool toToolkit = false;
        {
            QPainter painter(widget);
            ControlPaint paint{object.handle, &painter, widget->height(), event->rect()};
            ControlPaint* saved = currentControlPaint;
            currentControlPaint = &paint;
            toToolkit = !routeThroughProcedures(object.handle, msg::Paint, 0, 0);
            currentControlPaint = saved;
        }
        return !toToolkit;
    }

    void focusNotify(WindowObject& object, bool gained) {
        int code = 0;
        switch (object.kind) {
        case Kind::Entry:
            code = gained ? notify::EntrySetFocus : notify::EntryKillFocus;
            break;
        case Kind::ListBox:
            code = gained ? notify::ListSetFocus : notify::ListKillFocus;
            break;
        case Kind::Mle:
            code = gained ? notify::MleSetFocus : notify::MleKillFocus;
            break;
        default:
            return;
        }
        notifyOwner(object.handle, code, static_cast<MsgParam>(object.handle));
    }

    Window control_;
};

void installFilter(WindowObject& object, QWidget* widget) {
    auto* filter = new ControlFilter(object.handle, widget);
    widget->installEventFilter(filter);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
        area->viewport()->installEventFilter(filter);
}

bool isInput(Msg message) {
    return message == msg::Char ||
           (message >= msg::MouseMove && message <= msg::Button3DoubleClick);
}

// --- Static ---------------------------------------------------------------

MsgResult staticProc(Window window, Msg message, MsgParam, MsgParam) {
    if (isInput(message) || message == msg::Paint)
        return passToToolkit();
    (void)window;
    return 0;
}

QWidget* makeStatic(WindowObject& object, QWidget* parent, const std::string& text) {
    const std::uint32_t kind = kindOf(object.style, staticstyle::Kind);
    if (kind == staticstyle::GroupBox) {
        auto* box = new QGroupBox(mnemonicText(text), parent);
        return box;
    }
    if (kind == staticstyle::FrameRect || kind == staticstyle::HalftoneRect ||
        kind == staticstyle::BackgroundRect) {
        auto* frame = new QFrame(parent);
        if (kind == staticstyle::FrameRect)
            frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        else
            frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        return frame;
    }
    auto* label = new QLabel(parent);
    if (kind == staticstyle::Bitmap || kind == staticstyle::Icon)
        return label; // the picture is set by whoever knows the resources
    // Mnemonics need the toolkit's own text handling; other texts stay plain.
    label->setTextFormat((object.style & staticstyle::Mnemonic) ? Qt::AutoText : Qt::PlainText);
    label->setText(object.style & staticstyle::Mnemonic ? mnemonicText(text) : toQt(text));
    Qt::Alignment alignment = Qt::AlignLeft;
    if (object.style & staticstyle::Centre)
        alignment = Qt::AlignHCenter;
    else if (object.style & staticstyle::Right)
        alignment = Qt::AlignRight;
    if (object.style & staticstyle::VCentre)
        alignment |= Qt::AlignVCenter;
    else if (object.style & staticstyle::Bottom)
        alignment |= Qt::AlignBottom;
    else
        alignment |= Qt::AlignTop;
    label->setAlignment(alignment);
    label->setWordWrap(object.style & staticstyle::WordBreak);
    return label;
}

// --- Buttons ----------------------------------------------------------------

std::uint32_t buttonKind(const WindowObject& object) {
    return kindOf(object.style, buttonstyle::Kind);
}

bool isRadio(const WindowObject& object) {
    return object.kind == Kind::Button && (buttonKind(object) == buttonstyle::RadioButton ||
                                           buttonKind(object) == buttonstyle::AutoRadioButton);
}

bool isAuto(const WindowObject& object) {
    const std::uint32_t kind = buttonKind(object);
    return kind == buttonstyle::AutoCheckBox || kind == buttonstyle::AutoRadioButton ||
           kind == buttonstyle::AutoThreeState;
}

// The radio buttons of the group the button belongs to, in order.
std::vector<Window> radioGroup(const WindowObject& button) {
    std::vector<Window> siblings = childrenOf(button.parent);
    std::sort(siblings.begin(), siblings.end());
    std::vector<Window> group;
    bool inGroup = false;
    for (Window sibling : siblings) {
        WindowObject* object = find(sibling);
        if (object == nullptr)
            continue;
        if (object->style & style::Group) {
            if (inGroup)
                break;
            group.clear();
        }
        if (sibling == button.handle)
            inGroup = true;
        if (isRadio(*object))
            group.push_back(sibling);
    }
    return group;
}

int checkState(const WindowObject& object) {
    auto* button = qobject_cast<QAbstractButton*>(object.widget.data());
    if (button == nullptr)
        return 0;
    if (auto* check = qobject_cast<QCheckBox*>(button)) {
        switch (check->checkState()) {
        case Qt::Checked:
            return 1;
        case Qt::PartiallyChecked:
            return 2;
        default:
            return 0;
        }
    }
    return button->isChecked() ? 1 : 0;
}

void setCheckState(WindowObject& object, int state) {
    auto* button = qobject_cast<QAbstractButton*>(object.widget.data());
    if (button == nullptr)
        return;
    QSignalBlocker blocker(button);
    if (auto* check = qobject_cast<QCheckBox*>(button)) {
        check->setCheckState(state == 2   ? Qt::PartiallyChecked
                             : state == 1 ? Qt::Checked
                                          : Qt::Unchecked);
        return;
    }
    button->setChecked(state != 0);
}

void buttonClicked(Window handle, int previousState) {
    WindowObject* object = find(handle);
    if (object == nullptr)
        return;
    const std::uint32_t kind = buttonKind(*object);
    if (kind == buttonstyle::PushButton || kind == buttonstyle::UserButton) {
        const Window owner = object->owner != kNoWindow ? object->owner : object->parent;
        if (object->style & buttonstyle::Help)
            send(owner, msg::Help, object->id, makeParam(source::PushButton, 1));
        else if (object->style & buttonstyle::SysCommand)
            send(owner, msg::SysCommand, object->id, makeParam(source::PushButton, 1));
        else
            send(owner, msg::Command, object->id, makeParam(source::PushButton, 1));
        return;
    }
    if (!isAuto(*object)) {
        // The program decides what a click does to a plain check box.
        setCheckState(*object, previousState);
    } else if (kind == buttonstyle::AutoRadioButton) {
        for (Window other : radioGroup(*object))
            if (other != handle)
                if (WindowObject* radio = find(other))
                    setCheckState(*radio, 0);
        setCheckState(*object, 1);
    } else if (kind == buttonstyle::AutoThreeState) {
        setCheckState(*object, (previousState + 1) % 3);
    }
    notifyOwner(handle, notify::ButtonClicked, 0);
}

// A button the program draws.
class UserButtonWidget : public QAbstractButton {
public:
    UserButtonWidget(Window handle, QWidget* parent) : QAbstractButton(parent), handle_(handle) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        WindowObject* object = detail::find(handle_);
        if (object == nullptr)
            return;
        auto wrapped = makeWidgetPainter(painter, height(), event->rect(), windowFont(*object));
        UserButton record;
        record.button = handle_;
        record.painter = wrapped.get();
        record.rect = Rect{0, 0, width(), height()};
        record.pressed = isDown();
        record.pressedBefore = object->pressedBefore;
        record.disabled = !isEnabled();
        object->pressedBefore = record.pressed;
        const Window owner = object->owner != kNoWindow ? object->owner : object->parent;
        const MsgResult drawn = send(
            owner, msg::Control, makeParam(object->id, notify::ButtonPaint), fromPointer(&record));
        if (drawn == 0 && detail::find(handle_) != nullptr) {
            QStyleOptionButton option;
            option.initFrom(this);
            option.text = text();
            if (isDown())
                option.state |= QStyle::State_Sunken;
            style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
        }
    }

private:
    Window handle_;
};

MsgResult buttonProc(Window window, Msg message, MsgParam mp1, MsgParam) {
    WindowObject* object = find(window);
    if (object == nullptr)
        return 0;
    if (isInput(message))
        return passToToolkit();
    auto* button = qobject_cast<QAbstractButton*>(object->widget.data());
    switch (message) {
    case msg::ButtonClick:
        if (button != nullptr && button->isEnabled())
            button->click();
        return 0;
    case msg::ButtonQueryCheck:
        return checkState(*object);
    case msg::ButtonSetCheck: {
        const int previous = checkState(*object);
        setCheckState(*object, static_cast<int>(mp1));
        return previous;
    }
    case msg::ButtonQueryCheckIndex: {
        int index = 0;
        for (Window radio : radioGroup(*object)) {
            if (WindowObject* r = find(radio); r != nullptr && checkState(*r) == 1)
                return index;
            ++index;
        }
        return -1;
    }
    case msg::ButtonQueryHighlight:
        return button != nullptr && button->isDown() ? 1 : 0;
    case msg::ButtonSetHighlight:
        if (button != nullptr)
            button->setDown(mp1 != 0);
        return 0;
    case msg::ButtonSetDefault:
        if (auto* push = qobject_cast<QPushButton*>(button))
            push->setDefault(mp1 != 0);
        if (mp1 != 0)
            object->style |= buttonstyle::Default;
        else
            object->style &= ~buttonstyle::Default;
        return 1;
    default:
        return 0;
    }
}

QWidget* makeButton(WindowObject& object, QWidget* parent, const std::string& text) {
    const std::uint32_t kind = buttonKind(object);
    QAbstractButton* button = nullptr;
    switch (kind) {
    case buttonstyle::CheckBox:
    case buttonstyle::AutoCheckBox:
    case buttonstyle::ThreeState:
    case buttonstyle::AutoThreeState: {
        auto* check = new QCheckBox(mnemonicText(text), parent);
        check->setTristate(kind == buttonstyle::ThreeState || kind == buttonstyle::AutoThreeState);
        button = check;
        break;
    }
    case buttonstyle::RadioButton:
    case buttonstyle::AutoRadioButton: {
        auto* radio = new QRadioButton(mnemonicText(text), parent);
        radio->setAutoExclusive(false); // groups follow the group style
        button = radio;
        break;
    }
    case buttonstyle::UserButton:
        button = new UserButtonWidget(object.handle, parent);
        button->setText(mnemonicText(text));
        break;
    default: {
        auto* push = new QPushButton(mnemonicText(text), parent);
        push->setAutoDefault(false);
        push->setDefault(object.style & buttonstyle::Default);
        button = push;
        break;
    }
    }
    if (object.style & buttonstyle::NoPointerFocus)
        button->setFocusPolicy(kind == buttonstyle::UserButton ? Qt::NoFocus : Qt::TabFocus);
    const Window handle = object.handle;
    auto previous = std::make_shared<int>(0);
    QObject::connect(button, &QAbstractButton::pressed, [handle, previous] {
        if (WindowObject* o = find(handle))
            *previous = checkState(*o);
    });
    QObject::connect(button, &QAbstractButton::clicked,
                     [handle, previous] { buttonClicked(handle, *previous); });
    return button;
}

// --- Entry fields -------------------------------------------------------------

MsgResult entryProc(Window window, Msg message, MsgParam mp1, MsgParam) {
    WindowObject* object = find(window);
    if (object == nullptr)
        return 0;
    if (isInput(message))
        return passToToolkit();
    auto* edit = qobject_cast<QLineEdit*>(object->widget.data());
    if (edit == nullptr)
        return 0;
    switch (message) {
    case msg::EntrySetTextLimit:
        edit->setMaxLength(std::max(0, static_cast<int>(mp1)));
        return 1;
    case msg::EntryQueryChanged: {
        const bool changed = edit->isModified();
        edit->setModified(false);
        return changed ? 1 : 0;
    }
    case msg::EntryQuerySelection: {
        const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
        const int end = edit->hasSelectedText() ? edit->selectionEnd() : edit->cursorPosition();
        return makeParam(start, end);
    }
    case msg::EntrySetSelection: {
        const int first = lowShort(mp1);
        const int last = highShort(mp1);
        const int length = edit->text().size();
        const int from = first < 0 ? 0 : std::min(first, length);
        const int to = last < 0 ? length : std::min(last, length);
        edit->setSelection(from, to - from);
        return 1;
    }
    case msg::EntryCut:
        edit->cut();
        return 1;
    case msg::EntryCopy:
        edit->copy();
        return 1;
    case msg::EntryClear:
        edit->del();
        return 1;
    case msg::EntryPaste:
        edit->paste();
        return 1;
    case msg::EntrySetFirstChar:
        edit->setCursorPosition(static_cast<int>(mp1));
        return 1;
    case msg::EntryQueryReadOnly:
        return edit->isReadOnly() ? 1 : 0;
    case msg::EntrySetReadOnly: {
        const bool previous = edit->isReadOnly();
        edit->setReadOnly(mp1 != 0);
        return previous ? 1 : 0;
    }
    default:
        return 0;
    }
}

QWidget* makeEntry(WindowObject& object, QWidget* parent, const std::string& text) {
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(kDefaultEntryLimit);
    edit->setText(toQt(text));
    if (object.style & entrystyle::Centre)
        edit->setAlignment(Qt::AlignHCenter);
    else if (object.style & entrystyle::Right)
        edit->setAlignment(Qt::AlignRight);
    edit->setReadOnly(object.style & entrystyle::ReadOnly);
    if (object.style & entrystyle::Unreadable)
        edit->setEchoMode(QLineEdit::Password);
    const Window handle = object.handle;
    QObject::connect(edit, &QLineEdit::textChanged, [handle] {
        notifyOwner(handle, notify::EntryChange, static_cast<MsgParam>(handle));
    });
    return edit;
}

// --- List boxes ----------------------------------------------------------------

class OwnerDrawDelegate : public QStyledItemDelegate {
public:
    OwnerDrawDelegate(Window list, QObject* parent) : QStyledItemDelegate(parent), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        WindowObject* object = detail::find(list_);
        if (object == nullptr)
            return;
        auto* view = qobject_cast<QListWidget*>(object->widget.data());
        const int height = view->viewport()->height();
        auto wrapped = makeWidgetPainter(*painter, height, option.rect, windowFont(*object));
        OwnerItem item;
        item.list = list_;
        item.painter = wrapped.get();
        item.item = index.row();
        item.itemHandle = index.data(kListItemHandleRole).value<qlonglong>();
        item.rect = fromQtRect(option.rect, height);
        item.selected = option.state & QStyle::State_Selected;
        item.selectedBefore = item.selected; // the toolkit repaints items whole
        painter->save();
        painter->fillRect(option.rect, toQtColour(colour::Window));
        const Window owner = object->owner != kNoWindow ? object->owner : object->parent;
        const MsgResult drawn = send(owner, msg::DrawItem, object->id, fromPointer(&item));
        painter->restore();
        if (drawn == 0)
            QStyledItemDelegate::paint(painter, option, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        WindowObject* object = detail::find(list_);
        if (object == nullptr)
            return QStyledItemDelegate::sizeHint(option, index);
        if (itemHeight_ == 0) {
            const Window owner = object->owner != kNoWindow ? object->owner : object->parent;
            const MsgResult measured = send(owner, msg::MeasureItem, object->id, index.row());
            itemHeight_ = lowWord(measured);
            itemWidth_ = highWord(measured);
            if (itemHeight_ == 0)
                itemHeight_ = QStyledItemDelegate::sizeHint(option, index).height();
        }
        return QSize(std::max(itemWidth_, 1), itemHeight_);
    }

    void setItemHeight(int height) { itemHeight_ = height; }

private:
    Window list_;
    mutable int itemHeight_ = 0;
    mutable int itemWidth_ = 0;
};

QListWidget* listOf(WindowObject& object) {
    if (object.kind == Kind::ListBox)
        return qobject_cast<QListWidget*>(object.widget.data());
    return nullptr;
}

// List operations shared by list boxes and combination boxes.
struct ListAccess {
    virtual ~ListAccess() = default;
    virtual int count() const = 0;
    virtual std::string text(int index) const = 0;
    virtual void insert(int index, const std::string& text) = 0;
    // Adds items at the end, each with its text and handle.
    virtual void append(const ListItem* items, int count) {
        for (int i = 0; i < count; ++i) {
            insert(this->count(), itemText(items[i]));
            setHandle(this->count() - 1, items[i].handle);
        }
    }
    virtual void remove(int index) = 0;
    virtual void clear() = 0;
    virtual void setText(int index, const std::string& text) = 0;
    virtual std::intptr_t handle(int index) const = 0;
    virtual void setHandle(int index, std::intptr_t handle) = 0;
    virtual bool isSelected(int index) const = 0;
    virtual void select(int index, bool selected) = 0;
    virtual void deselectAll() = 0;
    virtual void setTop(int index) = 0;
    virtual int top() const = 0;
};

struct ListWidgetAccess : ListAccess {
    explicit ListWidgetAccess(QListWidget* list) : list(list) {}
    int count() const override { return list->count(); }
    std::string text(int index) const override {
        const QListWidgetItem* item = list->item(index);
        const QVariant bytes = item->data(kListItemBytesRole);
        return bytes.isValid() ? bytes.toByteArray().toStdString() : fromQt(item->text());
    }
    void insert(int index, const std::string& text) override {
        list->insertItem(index, makeItem(text, 0));
    }
    // Each item gets its text and handle before it joins the list, so the
    // list hears of it once, as a new row.
    void append(const ListItem* items, int count) override {
        for (int i = 0; i < count; ++i)
            list->addItem(makeItem(itemText(items[i]), items[i].handle));
    }
    void remove(int index) override { delete list->takeItem(index); }
    void clear() override { list->clear(); }
    void setText(int index, const std::string& text) override {
        QListWidgetItem* item = list->item(index);
        item->setText(toQt(text));
        item->setData(kListItemBytesRole, QByteArray::fromStdString(text));
    }
    std::intptr_t handle(int index) const override {
        return static_cast<std::intptr_t>(
            list->item(index)->data(kListItemHandleRole).toLongLong());
    }
    void setHandle(int index, std::intptr_t handle) override {
        list->item(index)->setData(kListItemHandleRole, qlonglong(handle));
    }
    bool isSelected(int index) const override { return list->item(index)->isSelected(); }
    void select(int index, bool selected) override {
        if (list->selectionMode() == QAbstractItemView::SingleSelection && selected) {
            list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
            return;
        }
        list->item(index)->setSelected(selected);
        if (selected)
            list->setCurrentRow(index, QItemSelectionModel::NoUpdate);
    }
    void deselectAll() override { list->clearSelection(); }
    void setTop(int index) override {
        list->scrollToItem(list->item(index), QAbstractItemView::PositionAtTop);
    }
    int top() const override {
        QListWidgetItem* item = list->itemAt(2, 2);
        return item == nullptr ? 0 : list->row(item);
    }
    QListWidget* list;

private:
    static QListWidgetItem* makeItem(const std::string& text, std::intptr_t handle) {
        auto* item = new QListWidgetItem(toQt(text));
        item->setData(kListItemBytesRole, QByteArray::fromStdString(text));
        item->setData(kListItemHandleRole, qlonglong(handle));
        return item;
    }
};

struct ComboAccess : ListAccess {
    explicit ComboAccess(QComboBox* combo) : combo(combo) {}
    int count() const override { return combo->count(); }
    std::string text(int index) const override { return fromQt(combo->itemText(index)); }
    void insert(int index, const std::string& text) override {
        combo->insertItem(index, toQt(text), qlonglong(0));
    }
    void remove(int index) override { combo->removeItem(index); }
    void clear() override {
        const QString edit = combo->isEditable() ? combo->currentText() : QString();
        combo->clear();
        if (combo->isEditable())
            combo->setEditText(edit);
    }
    void setText(int index, const std::string& text) override {
        combo->setItemText(index, toQt(text));
    }
    std::intptr_t handle(int index) const override {
        return static_cast<std::intptr_t>(combo->itemData(index).toLongLong());
    }
    void setHandle(int index, std::intptr_t handle) override {
        combo->setItemData(index, qlonglong(handle));
    }
    bool isSelected(int index) const override { return combo->currentIndex() == index; }
    void select(int index, bool selected) override {
        if (selected)
            combo->setCurrentIndex(index);
        else if (combo->currentIndex() == index)
            combo->setCurrentIndex(-1);
    }
    void deselectAll() override { combo->setCurrentIndex(-1); }
    void setTop(int) override {}
    int top() const override { return 0; }
    QComboBox* combo;
};

std::unique_ptr<ListAccess> accessOf(WindowObject& object) {
    if (auto* list = listOf(object))
        return std::make_unique<ListWidgetAccess>(list);
    if (auto* combo = qobject_cast<QComboBox*>(object.widget.data()))
        return std::make_unique<ComboAccess>(combo);
    return nullptr;
}

bool matches(const std::string& item, const std::string& wanted, int flags) {
    const bool caseSensitive = flags & listsearch::CaseSensitive;
    const std::string a = caseSensitive ? item : folded(item);
    const std::string b = caseSensitive ? wanted : folded(wanted);
    if (flags & listsearch::Substring)
        return a.find(b) != std::string::npos;
    if (flags & listsearch::Prefix)
        return a.compare(0, b.size(), b) == 0;
    return a == b;
}

// Where a sorted insert goes: after the items that do not sort after it
// (a binary search, as the list is kept in order by such inserts).
int sortedPosition(const ListAccess& list, const std::string& text, bool ascending) {
    int low = 0;
    int high = list.count();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const int order = compareFolded(text, list.text(middle));
        if (ascending ? order < 0 : order > 0)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

// The list messages; shared by list boxes and combination boxes.
MsgResult listMessage(WindowObject& object, ListAccess& list, Msg message, MsgParam mp1,
                      MsgParam mp2, bool& handled) {
    handled = true;
    const int count = list.count();
    const int index = lowShort(mp1);
    const bool inRange = index >= 0 && index < count;
    switch (message) {
    case msg::ListQueryItemCount:
        return count;
    case msg::ListInsertItem: {
        if (count >= listindex::kMaxItems)
            return listindex::MemoryError;
        const std::string text = textParam(mp2);
        int position = static_cast<int>(static_cast<std::int16_t>(mp1 & 0xFFFF));
        if (position == listindex::SortAscending || position == listindex::SortDescending)
            position = sortedPosition(list, text, position == listindex::SortAscending);
        else if (position < 0 || position > count)
            position = count;
        list.insert(position, text);
        return position;
    }
    case msg::ListInsertItems: {
        const auto* items = toPointer<const ListItem>(mp2);
        const int wanted = items == nullptr ? 0 : static_cast<int>(std::max<MsgParam>(mp1, 0));
        const int added = std::min(wanted, listindex::kMaxItems - count);
        list.append(items, added);
        return added;
    }
    case msg::ListDeleteItem:
        if (!inRange)
            return count;
        list.remove(index);
        return list.count();
    case msg::ListDeleteAll:
        list.clear();
        return 1;
    case msg::ListSelectItem:
        if (index == listindex::None && mp2 == 0) {
            list.deselectAll();
            return 1;
        }
        if (!inRange)
            return 0;
        list.select(index, mp2 != 0);
        return 1;
    case msg::ListQuerySelection: {
        const int after = lowShort(mp1);
        for (int i = after < 0 ? 0 : after + 1; i < count; ++i)
            if (list.isSelected(i))
                return i;
        return listindex::None;
    }
    case msg::ListSetItemText:
        if (!inRange)
            return 0;
        list.setText(index, textParam(mp2));
        return 1;
    case msg::ListQueryItemTextLength:
        return inRange ? static_cast<MsgResult>(list.text(index).size()) : -1;
    case msg::ListQueryItemText:
        if (!inRange)
            return 0;
        return copyOut(list.text(index), mp2, highWord(mp1));
    case msg::ListSetItemHandle:
        if (!inRange)
            return 0;
        list.setHandle(index, static_cast<std::intptr_t>(mp2));
        return 1;
    case msg::ListQueryItemHandle:
        return inRange ? list.handle(index) : 0;
    case msg::ListSearchString: {
        const int flags = lowWord(mp1);
        const int start = highShort(mp1);
        const std::string wanted = textParam(mp2);
        // The search starts after the start item and wraps around.
        for (int step = 1; step <= count; ++step) {
            const int candidate = ((start < 0 ? -1 : start) + step) % count;
            if (matches(list.text(candidate), wanted, flags))
                return candidate;
        }
        return listindex::None;
    }
    case msg::ListSetTopIndex:
        if (inRange)
            list.setTop(index);
        return inRange ? 1 : 0;
    case msg::ListQueryTopIndex:
        return count == 0 ? listindex::None : list.top();
    case msg::ListSetItemHeight:
        if (auto* view = listOf(object)) {
            if (auto* delegate = dynamic_cast<OwnerDrawDelegate*>(view->itemDelegate()))
                delegate->setItemHeight(static_cast<int>(mp1));
            view->setUniformItemSizes(false);
            view->doItemsLayout();
        }
        return 1;
    default:
        handled = false;
        return 0;
    }
}

// A scroll message sent to a list box scrolls it, as its own bars would.
MsgResult scrollList(QListWidget* list, Msg message, MsgParam mp2) {
    QScrollBar* bar =
        message == msg::VScroll ? list->verticalScrollBar() : list->horizontalScrollBar();
    switch (highWord(mp2)) {
    case scroll::LineUp:
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case scroll::LineDown:
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case scroll::PageUp:
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case scroll::PageDown:
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case scroll::SliderTrack:
    case scroll::SliderPosition:
        bar->setValue(lowShort(mp2));
        break;
    default:
        return 0;
    }
    return 1;
}

MsgResult listBoxProc(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    WindowObject* object = find(window);
    if (object == nullptr)
        return 0;
    if (isInput(message))
        return passToToolkit();
    if ((message == msg::VScroll || message == msg::HScroll) && listOf(*object) != nullptr)
        return scrollList(listOf(*object), message, mp2);
    auto list = accessOf(*object);
    if (!list)
        return 0;
    bool handled = false;
    const MsgResult result = listMessage(*object, *list, message, mp1, mp2, handled);
    return handled ? result : 0;
}

void applySelectionStyle(const WindowObject& object, QListWidget* list) {
    if (object.style & liststyle::ExtendedSel)
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    else if (object.style & liststyle::MultipleSel)
        list->setSelectionMode(QAbstractItemView::MultiSelection);
    else
        list->setSelectionMode(QAbstractItemView::SingleSelection);
}

QWidget* makeListBox(WindowObject& object, QWidget* parent) {
    auto* list = new QListWidget(parent);
    applySelectionStyle(object, list);
    list->setHorizontalScrollBarPolicy(
        (object.style & liststyle::HorzScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    list->setUniformItemSizes(true);
    if (object.style & liststyle::OwnerDraw)
        list->setItemDelegate(new OwnerDrawDelegate(object.handle, list));
    const Window handle = object.handle;
    QObject::connect(list, &QListWidget::itemSelectionChanged, [handle] {
        notifyOwner(handle, notify::ListSelect, static_cast<MsgParam>(handle));
    });
    QObject::connect(list, &QListWidget::itemActivated, [handle] {
        notifyOwner(handle, notify::ListEnter, static_cast<MsgParam>(handle));
    });
    QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged, [handle] {
        notifyOwner(handle, notify::ListScroll, static_cast<MsgParam>(handle));
    });
    return list;
}

// --- Combination boxes -------------------------------------------------------------

// The drop-down's opening and closing go through the procedure chain as
// msg::ComboShowList, so a subclass hears when the list closes.
class ComboWidget : public QComboBox {
public:
    ComboWidget(Window handle, QWidget* parent) : QComboBox(parent), handle_(handle) {}

    void showPopup() override {
        if (direct_) {
            QComboBox::showPopup();
            showing_ = true;
            notifyOwner(handle_, notify::ComboShowList, static_cast<MsgParam>(handle_));
            return;
        }
        send(handle_, msg::ComboShowList, 1, 0);
    }
    void hidePopup() override {
        if (direct_) {
            QComboBox::hidePopup();
            showing_ = false;
            return;
        }
        send(handle_, msg::ComboShowList, 0, 0);
    }
    void showList(bool show) {
        direct_ = true;
        if (show)
            showPopup();
        else if (showing_)
            hidePopup();
        direct_ = false;
    }
    bool listShowing() const { return showing_; }

private:
    Window handle_;
    bool direct_ = false;
    bool showing_ = false;
};

MsgResult comboProc(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    WindowObject* object = find(window);
    if (object == nullptr)
        return 0;
    if (isInput(message))
        return passToToolkit();
    auto* combo = dynamic_cast<ComboWidget*>(object->widget.data());
    if (combo == nullptr)
        return 0;
    switch (message) {
    case msg::ComboShowList:
        combo->showList(mp1 != 0);
        return 1;
    case msg::ComboIsListShowing:
        return combo->listShowing() ? 1 : 0;
    case msg::ComboHighlight:
        return 1;
    case msg::EntrySetTextLimit:
        if (combo->lineEdit() != nullptr)
            combo->lineEdit()->setMaxLength(static_cast<int>(mp1));
        return 1;
    case msg::EntrySetSelection:
    case msg::EntryQuerySelection:
        if (combo->lineEdit() != nullptr) {
            auto* edit = combo->lineEdit();
            if (message == msg::EntrySetSelection) {
                const int length = edit->text().size();
                const int from = std::clamp(lowShort(mp1), 0, length);
                const int to = highShort(mp1) < 0 ? length : std::clamp(highShort(mp1), 0, length);
                edit->setSelection(from, to - from);
                return 1;
            }
            return makeParam(edit->selectionStart(), edit->selectionEnd());
        }
        return 0;
    default:
        break;
    }
    ComboAccess list(combo);
    bool handled = false;
    const MsgResult result = listMessage(*object, list, message, mp1, mp2, handled);
    return handled ? result : 0;
}

QWidget* makeCombo(WindowObject& object, QWidget* parent, const std::string& text) {
    auto* combo = new ComboWidget(object.handle, parent);
    const bool editable = !(object.style & combostyle::DropDownList);
    combo->setEditable(editable);
    combo->setInsertPolicy(QComboBox::NoInsert);
    if (editable) {
        combo->lineEdit()->setMaxLength(kDefaultEntryLimit);
        combo->setEditText(toQt(text));
    }
    const Window handle = object.handle;
    QObject::connect(combo, &QComboBox::currentIndexChanged, [handle] {
        notifyOwner(handle, notify::ComboListSelect, static_cast<MsgParam>(handle));
    });
    QObject::connect(combo, &QComboBox::activated, [handle] {
        notifyOwner(handle, notify::ComboEnter, static_cast<MsgParam>(handle));
    });
    if (editable)
        QObject::connect(combo, &QComboBox::editTextChanged, [handle] {
            notifyOwner(handle, notify::ComboEntryChange, static_cast<MsgParam>(handle));
        });
    return combo;
}

// --- Scroll bars ------------------------------------------------------------------

void scrollNotify(Window handle, int position, int code) {
    WindowObject* object = find(handle);
    if (object == nullptr)
        return;
    const Window owner = object->owner != kNoWindow ? object->owner : object->parent;
    const Msg message = (object->style & scrollstyle::Vertical) ? msg::VScroll : msg::HScroll;
    send(owner, message, object->id, makeParam(position, code));
}

MsgResult scrollBarProc(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    WindowObject* object = find(window);
    if (object == nullptr)
        return 0;
    if (isInput(message))
        return passToToolkit();
    auto* bar = qobject_cast<QScrollBar*>(object->widget.data());
    if (bar == nullptr)
        return 0;
    QSignalBlocker blocker(bar);
    switch (message) {
    case msg::ScrollSetBar: {
        const int first = lowShort(mp2);
        const int last = std::max(first, highShort(mp2));
        bar->setRange(first, last);
        bar->setValue(std::clamp(lowShort(mp1), first, last));
        bar->setEnabled(last > first);
        return 1;
    }
    case msg::ScrollSetPosition:
        bar->setValue(lowShort(mp1));
        return 1;
    case msg::ScrollQueryPosition:
        return bar->value();
    case msg::ScrollQueryRange:
        return makeParam(bar->minimum(), bar->maximum());
    case msg::ScrollSetThumbSize: {
        const int visible = lowShort(mp1);
        bar->setPageStep(std::max(1, visible));
        return 1;
    }
    default:
        return 0;
    }
}

QWidget* makeScrollBar(WindowObject& object, QWidget* parent) {
    auto* bar = new QScrollBar(
        (object.style & scrollstyle::Vertical) ? Qt::Vertical : Qt::Horizontal, parent);
    bar->setRange(0, 0);
    const Window handle = object.handle;
    const bool vertical = object.style & scrollstyle::Vertical;
    // The program moves the bar: steps only tell it what the user asked for.
    QObject::connect(bar, &QScrollBar::actionTriggered, [handle, bar, vertical](int action) {
        int code = 0;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            code = scroll::LineDown;
            break;
        case QAbstractSlider::SliderSingleStepSub:
            code = scroll::LineUp;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            code = scroll::PageDown;
            break;
        case QAbstractSlider::SliderPageStepSub:
            code = scroll::PageUp;
            break;
        case QAbstractSlider::SliderMove:
            return;
        default:
            return;
        }
        (void)vertical;
        const int position = bar->value();
        bar->setSliderPosition(position);
        scrollNotify(handle, position, code);
        scrollNotify(handle, position, scroll::EndScroll);
    });
    QObject::connect(bar, &QScrollBar::sliderMoved, [handle](int position) {
        scrollNotify(handle, position, scroll::SliderTrack);
    });
    QObject::connect(bar, &QScrollBar::sliderReleased, [handle, bar] {
        scrollNotify(handle, bar->sliderPosition(), scroll::SliderPosition);
        scrollNotify(handle, bar->sliderPosition(), scroll::EndScroll);
    });
    return bar;
}

struct ControlClassEntry {
    const char* name;
    Kind kind;
    WindowProc proc;
};

const ControlClassEntry kControlClasses[] = {
    {controlclass::Static, Kind::Static, staticProc},
    {controlclass::Button, Kind::Button, buttonProc},
    {controlclass::Entry, Kind::Entry, entryProc},
    {controlclass::ListBox, Kind::ListBox, listBoxProc},
    {controlclass::ComboBox, Kind::ComboBox, comboProc},
    {controlclass::ScrollBar, Kind::ScrollBar, scrollBarProc},
    {controlclass::Mle, Kind::Mle, mleProc},
};

const ControlClassEntry* controlEntry(const std::string& name) {
    for (const ControlClassEntry& entry : kControlClasses)
        if (name == entry.name)
            return &entry;
    return nullptr;
}

} // namespace

bool routingToolkitInput() {
    return toolkitInputDepth > 0;
}

namespace {

// The entry field of an editable combination box is a window of its own; its
// changes are told by the box.
void addComboEntry(WindowObject& combo, QLineEdit* edit) {
    WindowObject& entry = newObject(Kind::Entry, controlclass::Entry, combo.handle, combo.handle,
                                    kComboEntryId, style::Visible);
    entry.proc = entryProc;
    entry.borrowedWidget = true;
    attachWidget(entry, edit);
    installFilter(entry, edit);
}

// Entry fields keep the height their frame and font need, centred on the
// rectangle asked for; a drop-down's rectangle includes its list, so the
// closed box sits at the top of it.
QRect fittedGeometry(const WindowObject& object, QWidget* widget, const Rect& rect,
                     int parentHeight) {
    QRect geometry = toQtRect(rect, parentHeight);
    const int natural = widget->sizeHint().height();
    if (object.kind == Kind::Entry && geometry.height() < natural) {
        geometry.setTop(geometry.top() - (natural - geometry.height()) / 2);
        geometry.setHeight(natural);
    } else if (object.kind == Kind::ComboBox && !(object.style & combostyle::Simple)) {
        geometry.setHeight(natural);
    }
    return geometry;
}

// A mnemonic static text leads to the control created after it.
void linkLabelsToControls(Window parent) {
    std::vector<Window> children = childrenOf(parent);
    std::sort(children.begin(), children.end());
    for (std::size_t i = 0; i + 1 < children.size(); ++i) {
        WindowObject* label = find(children[i]);
        WindowObject* next = find(children[i + 1]);
        if (label == nullptr || next == nullptr || label->kind != Kind::Static ||
            !(label->style & staticstyle::Mnemonic))
            continue;
        if (auto* widget = qobject_cast<QLabel*>(label->widget.data()))
            widget->setBuddy(next->widget);
    }
}

} // namespace

void linkMnemonics(Window parent) {
    linkLabelsToControls(parent);
}

bool isControlClass(const std::string& className) {
    return controlEntry(className) != nullptr || className == controlclass::Frame ||
           className == controlclass::Dialog || className == controlclass::Menu;
}

WindowObject* createControl(Window parent, const std::string& className, const std::string& text,
                            std::uint32_t windowStyle, int x, int y, int cx, int cy, Window owner,
                            int id) {
    const ControlClassEntry* entry = controlEntry(className);
    if (entry == nullptr)
        return nullptr; // frames, dialogs and menus are made by their own calls
    QWidget* parentWidget = widgetOf(parent);
    if (parentWidget == nullptr)
        return nullptr;
    WindowObject& object = newObject(entry->kind, className, parent,
                                     owner == kNoWindow ? parent : owner, id, windowStyle);
    object.proc = entry->proc;
    QWidget* widget = nullptr;
    switch (entry->kind) {
    case Kind::Static:
        widget = makeStatic(object, parentWidget, text);
        break;
    case Kind::Button:
        widget = makeButton(object, parentWidget, text);
        break;
    case Kind::Entry:
        widget = makeEntry(object, parentWidget, text);
        break;
    case Kind::ListBox:
        widget = makeListBox(object, parentWidget);
        break;
    case Kind::ComboBox:
        widget = makeCombo(object, parentWidget, text);
        break;
    case Kind::ScrollBar:
        widget = makeScrollBar(object, parentWidget);
        break;
    case Kind::Mle:
        widget = makeMle(object, parentWidget, text);
        break;
    default:
        return nullptr;
    }
    attachWidget(object, widget);
    object.text = text;
    installFilter(object, widget);
    if (auto* combo = qobject_cast<QComboBox*>(widget); combo != nullptr && combo->lineEdit())
        addComboEntry(object, combo->lineEdit());
    applyPresParams(object);
    widget->setGeometry(
        fittedGeometry(object, widget, Rect{x, y, x + cx, y + cy}, parentWidget->height()));
    if (!(windowStyle & style::TabStop) && entry->kind != Kind::Static &&
        entry->kind != Kind::ScrollBar && widget->focusPolicy() != Qt::NoFocus)
        widget->setFocusPolicy(Qt::ClickFocus);
    if (entry->kind == Kind::Static || entry->kind == Kind::ScrollBar)
        widget->setFocusPolicy(Qt::NoFocus);
    if (windowStyle & style::Disabled)
        widget->setEnabled(false);
    widget->setVisible(windowStyle & style::Visible);
    return &object;
}

void applyControlStyle(WindowObject& object) {
    if (auto* list = listOf(object))
        applySelectionStyle(object, list);
}

void setControlText(WindowObject& object, const std::string& text) {
    object.text = text;
    QWidget* widget = object.widget;
    if (widget == nullptr)
        return;
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(object.style & staticstyle::Mnemonic ? mnemonicText(text) : toQt(text));
    else if (auto* box = qobject_cast<QGroupBox*>(widget))
        box->setTitle(mnemonicText(text));
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(mnemonicText(text));
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(toQt(text));
    else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        if (combo->isEditable()) {
            combo->setEditText(toQt(text));
        } else {
            const int index = combo->findText(toQt(text), Qt::MatchFixedString);
            combo->setCurrentIndex(index);
        }
    } else if (auto* mle = qobject_cast<QPlainTextEdit*>(widget))
        mle->setPlainText(toQt(text));
}

std::string controlText(const WindowObject& object) {
    QWidget* widget = object.widget;
    if (widget == nullptr)
        return object.text;
    if (auto* label = qobject_cast<QLabel*>(widget))
        return object.style & staticstyle::Mnemonic ? object.text : fromQt(label->text());
    if (qobject_cast<QGroupBox*>(widget) != nullptr || qobject_cast<QAbstractButton*>(widget))
        return object.text;
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return fromQt(edit->text());
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return fromQt(combo->currentText());
    if (auto* mle = qobject_cast<QPlainTextEdit*>(widget))
        return fromQt(mle->toPlainText());
    return object.text;
}

} // namespace winsys::detail
