// The desktop registry on the D-Bus session bus.
//
// Each process that has a top-level window owns the bus name
// org.talvorn.Desktop.<namespace>.p<pid> and exports one object,
// /org/talvorn/Desktop, that serves its windows.  Listing the desktop asks
// the bus for the names under the namespace's prefix and every such process
// for its windows, all at once with a short time limit.

#include "winsys/registry.h"
#include "winsys/core_internal.h"
#include "winsys/frame.h"
#include "winsys/registry_qt.h"
#include "winsys/window.h"

#include "platform/codepage.h"
#include "platform/ipc.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <unistd.h>

namespace winsys {

namespace registry_detail {

namespace {

// Keeps a set of this process's top-level windows, serves them to other processes through an
// exported object, and carries queries, posts, sends and window requests the other way. The window
// observer fills the set; the exported methods check the caller, then the window, then the message
// rule, before they touch anything. The public functions compare the id's process with their own:
// equal means a direct call, different means a bus call whose reply starts with a result code.
// Window set and message rules share one mutex, which is released before any window function runs.
constexpr int kListTimeoutMs = 1000;
constexpr int kQueryTimeoutMs = 1000;
constexpr int kSendTimeoutMs = 3000;
// Counts the leading "n" too. A bus name may have at most 255 characters; 20 for the prefix, 120
// here, 2 for ".p" and up to 10 digits of process number make 152.
constexpr std::size_t kMaxNamespaceInName = 120;
constexpr const char* kServicePrefix = "org.talvorn.Desktop.";

// The numbers travel on the bus as plain integers, so existing ones must keep their meaning.
// DesktopObject::Request accepts 1 up to Raise; a value added after Raise needs that bound moved
// as well.
enum class WindowRequest { Close = 1, Restore = 2, Activate = 3, Raise = 4 };

int asInt(RegistryResult result) {
    return static_cast<int>(result);
}

std::uint32_t ownProcess() {
    return static_cast<std::uint32_t>(::getpid());
}

// A bus name element may hold letters, digits and '_' and must not begin
// with a digit; everything else in the namespace becomes '_'.
QString namespaceElement() {
    // The leading "n" keeps the element from starting with a digit or being empty: "7-a" becomes
    // "n7_a".
    std::string name = "n" + platform::IpcNamespace();
    if (name.size() > kMaxNamespaceInName)
        name.resize(kMaxNamespaceInName);
    for (char& c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!plain)
            c = '_';
    }
    // After the loop every character is ASCII, so Latin-1 conversion loses nothing.
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// The closing ".p" is part of the match in otherProcesses: with namespace "dev" the prefix ends in
// "ndev.p", which a name of namespace "dev2", ending in "ndev2.p4211", does not begin with.
QString servicePrefix() {
    return QString::fromLatin1(kServicePrefix) + namespaceElement() + QStringLiteral(".p");
}

QString serviceOf(std::uint32_t process) {
    return servicePrefix() + QString::number(process);
}

// Text inside the process is in its code page while the bus carries Unicode, so strings are
// converted here on the way out and by fromWire on the way in. Two processes with different code
// pages can thus read each other's titles.
QString toWire(const std::string& text) {
    return QString::fromStdString(platform::ToUtf8(text));
}

std::string fromWire(const QString& text) {
    return platform::FromUtf8(text.toStdString());
}

// --- This process's registered windows ----------------------------------------

struct LocalState {
    // Guards windows and rules. Functions that hold it do nothing but a set or map operation,
    // because the mutex is not recursive and a nested call to isRegistered would deadlock.
    std::mutex mutex;
    std::set<Window> windows; // registered top-level windows, in handle (creation) order
    // What other processes may post or send here. A message without an entry is refused;
    // AllowRemoteMessage adds or replaces entries at run time.
    std::map<Msg, RemoteMessageRule> rules{
        {768, RemoteMessageRule::NoBlock},         // drop query: is a drop list welcome?
        {769, RemoteMessageRule::BlockInFirst},    // drop list
        {5096, RemoteMessageRule::BlockInFirst},   // open a forum by name
        {0x0300, RemoteMessageRule::NoBlock},      // generic drop query
        {0x0301, RemoteMessageRule::BlockInFirst}, // generic drop
        {0x1501, RemoteMessageRule::BlockInFirst}, // editor command, direct drop
        {0x150A, RemoteMessageRule::BlockInFirst}, // editor command
        {0x1508, RemoteMessageRule::NoBlock},      // editor presence query
    };
    // Set before the first attempt and not cleared, so a failed connection is not tried again in
    // this process.
    bool connectTried = false;
    bool connectDeferred = false; // to be tried after the first paint
    bool connected = false;
    // Stays null until connectToBus has found a bus. awaitReply also reads it to learn which
    // thread serves incoming requests.
    DesktopObject* object = nullptr;
    std::map<QString, bool> callerChecked; // unique bus name -> same user
};

LocalState& local() {
    static LocalState* state = new LocalState; // lives until the process ends
    return *state;
}

bool isRegistered(Window window) {
    std::lock_guard lock(local().mutex);
    return local().windows.count(window) != 0;
}

// Climbs parents until the next one is the desktop or none: from a button in a client in a frame
// it goes button, client, frame and returns the frame. The depth limit ends the walk on a looping
// or overlong chain, which then counts as having no top-level window.
Window topLevelOf(Window window) {
    constexpr int kMaxWindowDepth = 64;
    for (int depth = 0; window != kNoWindow && depth < kMaxWindowDepth; ++depth) {
        Window parent = parentOf(window);
        if (parent == kDesktopWindow || parent == kNoWindow)
            return window;
        window = parent;
    }
    return kNoWindow;
}

// A window another process may address: a registered top-level window or
// a window inside one.
bool isReachable(Window window) {
    return isWindow(window) && isRegistered(topLevelOf(window));
}

// The class that names what a top-level window is: for a frame its client's.
std::string entryClass(Window window) {
    if (Window client = frameControl(window, frameid::Client); client != kNoWindow)
        return windowClass(client);
    return windowClass(window);
}

// The hit window under a screen point and the windows the drag asks about.
bool hitTestLocal(Point screenPoint, DesktopHit& result) {
    // A point outside this process's windows gives no window, which topLevelOf passes through
    // unchanged. The result is written after the check, so a miss leaves the caller's record as it
    // was.
    Window hit = windowFromPoint(screenPoint);
    Window top = topLevelOf(hit);
    if (hit == kNoWindow || !isRegistered(top))
        return false;
    result.hit = DesktopWindowId{ownProcess(), hit};
    result.frame = frameOf(hit);
    Window client =
        result.frame != kNoWindow ? frameControl(result.frame, frameid::Client) : kNoWindow;
    // A window without a frame, or a frame without a client, reports the hit window itself as the
    // client, so this field is set on every hit.
    result.client = client != kNoWindow ? client : hit;
    result.topClient = frameControl(top, frameid::Client);
    return true;
}

// Takes a snapshot from the live window, so titles, positions and states are as fresh as the
// request. The caller checks isWindow first, since a registered handle may have died meanwhile.
WireEntry wireEntryOf(Window window) {
    WireEntry entry;
    entry.window = window;
    entry.client = frameControl(window, frameid::Client);
    entry.text = toWire(windowText(window));
    entry.windowClass = toWire(entryClass(window));
    Rect frame = windowRect(window);
    entry.left = frame.left;
    entry.bottom = frame.bottom;
    entry.right = frame.right;
    entry.top = frame.top;
    entry.visible = isVisible(window);
    entry.minimised = frameState(window) == FrameState::Minimised;
    return entry;
}

// The wire entry holds bare window handles, which mean something only within one process. The
// process number comes from the side that asked, which knows whom it called.
DesktopWindow desktopWindowOf(std::uint32_t process, const WireEntry& entry) {
    DesktopWindow result;
    result.id = DesktopWindowId{process, entry.window};
    result.client = entry.client;
    result.text = fromWire(entry.text);
    result.windowClass = fromWire(entry.windowClass);
    result.frame = Rect{entry.left, entry.bottom, entry.right, entry.top};
    result.visible = entry.visible;
    result.minimised = entry.minimised;
    return result;
}

// Returns a copy so that callers can query the windows without holding the lock. A window can
// vanish after the copy is made, which is why callers test isWindow on each handle.
std::vector<Window> registeredWindows() {
    std::lock_guard lock(local().mutex);
    return {local().windows.begin(), local().windows.end()};
}

// --- Bus connection -------------------------------------------------------------

void registerWireTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<WireEntry>();
        qDBusRegisterMetaType<QList<WireEntry>>();
    });
}

// Asks the bus daemon itself, with a short time limit.
QDBusMessage callBusDaemon(const QDBusConnection& bus, const char* method,
                           const QVariantList& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
    call.setArguments(args);
    // Blocks the calling thread for up to a second. A failure comes back as an error message, not
    // an exception, so callers test the reply type before reading arguments.
    return bus.call(call, QDBus::Block, kQueryTimeoutMs);
}

// Takes the process's bus name; another owner is never queued behind.
bool requestName(const QDBusConnection& bus, const QString& name) {
    constexpr uint kDoNotQueue = 4;
    constexpr uint kPrimaryOwner = 1;
    // The flag makes the daemon refuse at once if the name is taken. Without it this connection
    // could wait in the queue and become the owner later, unnoticed by the state kept here.
    QDBusMessage reply = callBusDaemon(bus, "RequestName", {name, kDoNotQueue});
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().toUInt() == kPrimaryOwner;
}

// Connects once, on the window thread, when the first window registers.
void connectToBus() {
    LocalState& state = local();
    if (state.connectTried)
        return;
    state.connectTried = true;
    registerWireTypes();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Owned by the application object, so it is deleted with it, and it lives in the thread that
    // runs this function. awaitReply relies on that thread being the one that serves requests.
    state.object = new DesktopObject(QCoreApplication::instance());
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), state.object,
                            QDBusConnection::ExportAllSlots)) {
        return;
    }
    // The name is requested after the object is exported. Other processes find this one by its
    // name, so in the reverse order they could call an object that is not there yet.
    if (!requestName(bus, serviceOf(ownProcess())))
        return;
    state.connected = true;
}

// The first window's picture does not wait for the bus: the connection is
// made just after the first paint, or as soon as it is asked about.
void connectAfterFirstPaint() {
    // Runs for every new top-level window, but the two flags let just the first one schedule the
    // connection.
    LocalState& state = local();
    if (state.connectTried || state.connectDeferred)
        return;
    state.connectDeferred = true;
    // If connectIfDeferred makes the connection earlier, this scheduled call still comes and
    // returns at the connectTried test.
    detail::deferPastFirstPaint(connectToBus);
}

// On any other thread this does nothing: the exported object would then belong to that thread, and
// requests would not be served on the window thread.
void connectIfDeferred() {
    if (local().connectDeferred && isWindowThread())
        connectToBus();
}

// --- Local delivery ------------------------------------------------------------------

// A block's copy begins with its size, in a header as large as the
// strictest alignment, so the bytes after it are aligned as malloc's are.
constexpr std::size_t kBlockHeaderBytes = alignof(std::max_align_t);

// The inverse of the offset added in copyBlock. It is valid only for pointers made there; for
// other memory it would point before the allocation.
char* blockStart(void* copy) {
    return static_cast<char*>(copy) - kBlockHeaderBytes;
}

// Lays out size, padding, data and one zero byte. With a 16-byte header, 5 bytes of data take 16 +
// 5 + 1 = 22, and the returned pointer is 16 past the start. The zero is not counted in the stored
// size; it lets a receiver read the data as a C string. An empty block still gives a non-null
// pointer. The size must already be limited by the caller, as the sum is not checked for overflow.
void* copyBlock(const void* data, std::size_t size) {
    auto* start = static_cast<char*>(std::malloc(kBlockHeaderBytes + size + 1));
    if (start == nullptr)
        return nullptr;
    std::memcpy(start, &size, sizeof size);
    char* copy = start + kBlockHeaderBytes;
    // An empty block may come with a null data pointer, which memcpy must not be given even for
    // zero bytes.
    if (size != 0)
        std::memcpy(copy, data, size);
    copy[size] = '\0';
    return copy;
}

void freeBlock(void* copy) {
    if (copy != nullptr)
        std::free(blockStart(copy));
}

// Used both for posts within the process and for those arriving by bus. With a block, mp1 is
// ignored and replaced by the address of a private copy, since a posted message is handled after
// the sender's buffer may be gone. Failing to allocate the copy is reported as BlockTooLarge.
RegistryResult postLocal(Window window, Msg msg, MsgParam mp1, MsgParam mp2, bool hasBlock,
                         const void* data, std::size_t size) {
    if (!isWindow(window))
        return RegistryResult::NoSuchWindow;
    if (!hasBlock)
        return post(window, msg, mp1, mp2) ? RegistryResult::Ok : RegistryResult::NoSuchWindow;
    if (size > kMaxMessageBlockBytes)
        return RegistryResult::BlockTooLarge;
    void* copy = copyBlock(data, size);
    if (copy == nullptr)
        return RegistryResult::BlockTooLarge;
    // Once the post succeeds the copy belongs to the message's receiver, which releases it with
    // FreeMessageBlock. If it fails nobody will receive the pointer, so it is freed here.
    if (!post(window, msg, fromPointer(copy), mp2)) {
        freeBlock(copy);
        return RegistryResult::NoSuchWindow;
    }
    return RegistryResult::Ok;
}

// A window function that reports failure gives NoSuchWindow too, so that result does not prove the
// handle was invalid.
RegistryResult requestLocal(Window window, WindowRequest request) {
    if (!isWindow(window))
        return RegistryResult::NoSuchWindow;
    bool done = false;
    switch (request) {
    case WindowRequest::Close:
        done = closeWindow(window);
        break;
    case WindowRequest::Restore:
        done = restoreWindow(window);
        break;
    case WindowRequest::Activate:
        done = activateWindow(window);
        break;
    case WindowRequest::Raise:
        done = raiseWindow(window);
        break;
    }
    return done ? RegistryResult::Ok : RegistryResult::NoSuchWindow;
}

// --- Calls to other processes -------------------------------------------------------

// Waits for the answer of another process.  On the window thread the
// requests other processes make of this one meanwhile are served (and only
// those), so two programs asking each other at the same time both get
// their answers instead of waiting out the time limit.
QDBusMessage awaitReply(QDBusPendingCall& pending, int timeoutMs) {
    constexpr int kGraceMs = 500;
    constexpr unsigned long kPollMicroseconds = 500;
    DesktopObject* object = local().object;
    // Away from the window thread, or before this process exports anything, there are no incoming
    // requests to serve here, so a plain wait will do.
    if (object == nullptr || object->thread() != QThread::currentThread()) {
        pending.waitForFinished();
        return pending.reply();
    }
    QElapsedTimer timer;
    timer.start();
    while (!pending.isFinished()) {
        // Delivers the events queued for the exported object and leaves those of other objects,
        // such as widgets, in the queue. Program code can still run inside this call, because a
        // served Send or Request reaches window procedures.
        QCoreApplication::sendPostedEvents(object, 0);
        // Serving a request can take a while, and the answer may have come in the meantime.
        // Testing again before the time limit keeps a reply that is already there from being
        // thrown away.
        if (pending.isFinished())
            break;
        // The bus call has its own limit, and the grace lets that error arrive first. For a
        // one-second query this loop gives up by itself after more than 1500 ms.
        if (timer.elapsed() > timeoutMs + kGraceMs)
            return QDBusMessage::createError(QDBusError::NoReply, QStringLiteral("no answer"));
        QThread::usleep(kPollMicroseconds);
    }
    return pending.reply();
}

// A name without an owner means the process is gone and its windows with it. Other errors, a
// timeout included, say nothing about the window and become NotConnected, which remoteRequest
// examines further.
RegistryResult resultOfError(const QDBusMessage& reply) {
    QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
        return RegistryResult::NoSuchWindow;
    }
    return RegistryResult::NotConnected;
}

// Calls a method of another process's object; on success the reply's
// arguments are in `reply` and its first argument is a RegistryResult.
RegistryResult callRemote(std::uint32_t process, const char* method, const QVariantList& args,
                          int timeoutMs, QDBusMessage& reply) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return RegistryResult::NotConnected;
    QDBusMessage call = QDBusMessage::createMethodCall(
        serviceOf(process), QString::fromLatin1(kObjectPath), QString::fromLatin1(kInterface),
        QString::fromLatin1(method));
    call.setArguments(args);
    QDBusPendingCall pending = bus.asyncCall(call, timeoutMs);
    // The reply is stored in the caller's variable on failure as well; remoteRequest needs its
    // type to tell an error from an incomplete answer.
    reply = awaitReply(pending, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return resultOfError(reply);
    const QVariantList values = reply.arguments();
    if (values.isEmpty())
        return RegistryResult::NotConnected;
    int code = values.first().toInt();
    // Casts only codes the enum knows. BlockTooLarge serves as the upper bound, so a result added
    // after it would be turned into NotConnected until this test changes.
    if (code < 0 || code > asInt(RegistryResult::BlockTooLarge))
        return RegistryResult::NotConnected;
    return static_cast<RegistryResult>(code);
}

// Gives true when the daemon cannot answer. remoteRequest takes false as proof that the process
// ended, so doubt must not produce it.
bool serviceHasOwner(std::uint32_t process) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage reply = callBusDaemon(bus, "NameHasOwner", {serviceOf(process)});
    return reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() ||
           reply.arguments().first().toBool();
}

RegistryResult remoteRequest(DesktopWindowId id, WindowRequest request) {
    QDBusMessage reply;
    RegistryResult result =
        callRemote(id.process, "Request",
                   {QVariant::fromValue(quint32(id.window)), QVariant(static_cast<int>(request))},
                   kQueryTimeoutMs, reply);
    // A program asked to close may be gone before its answer left it: with
    // its name gone from the bus, the close has been done.
    if (request == WindowRequest::Close && result == RegistryResult::NotConnected &&
        reply.type() == QDBusMessage::ErrorMessage && !serviceHasOwner(id.process)) {
        return RegistryResult::Ok;
    }
    return result;
}

// The daemon's list holds every name on the bus; this keeps those with the prefix followed by a
// whole number. For prefix "…ndev.p", a name ending in "p4211" gives 4211 and one ending in "p42x"
// is dropped. This process is left out because callers handle its windows directly.
std::vector<std::uint32_t> otherProcesses(QDBusConnection& bus) {
    QDBusMessage reply = callBusDaemon(bus, "ListNames", {});
    std::vector<std::uint32_t> processes;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return processes;
    const QString prefix = servicePrefix();
    const QStringList names = reply.arguments().first().toStringList();
    for (const QString& name : names) {
        if (!name.startsWith(prefix))
            continue;
        bool ok = false;
        std::uint32_t process = name.mid(prefix.size()).toUInt(&ok);
        if (ok && process != ownProcess())
            processes.push_back(process);
    }
    // Sorting gives callers the same order from call to call, whatever order the daemon lists
    // names in.
    std::sort(processes.begin(), processes.end());
    return processes;
}

// For methods that return a code and one text. Qt sends the return value first and the output
// parameters after it, so the text is argument 1. On failure the caller's string keeps its old
// value.
RegistryResult queryString(DesktopWindowId id, const char* method, std::string& value) {
    QDBusMessage reply;
    RegistryResult result = callRemote(
        id.process, method, {QVariant::fromValue(quint32(id.window))}, kQueryTimeoutMs, reply);
    if (result != RegistryResult::Ok)
        return result;
    if (reply.arguments().size() < 2)
        return RegistryResult::NotConnected;
    value = fromWire(reply.arguments().at(1).toString());
    return RegistryResult::Ok;
}

} // namespace

// --- Wire record ----------------------------------------------------------------------

QDBusArgument& operator<<(QDBusArgument& argument, const WireEntry& entry) {
    // The order and types of the fields are the wire format. The reading operator below must
    // follow the same order, and a change breaks exchange with running programs that still use the
    // old layout.
    argument.beginStructure();
    argument << entry.window << entry.client << entry.text << entry.windowClass << entry.left
             << entry.bottom << entry.right << entry.top << entry.visible << entry.minimised;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, WireEntry& entry) {
    argument.beginStructure();
    argument >> entry.window >> entry.client >> entry.text >> entry.windowClass >> entry.left >>
        entry.bottom >> entry.right >> entry.top >> entry.visible >> entry.minimised;
    argument.endStructure();
    return argument;
}

// --- The exported object ------------------------------------------------------------

// The session bus is the user's own, but a bus may be set up to let others
// in: only peers of this process's user are served.
bool DesktopObject::callerAllowed() {
    // A call made directly within the process has no bus message to examine and is let through.
    if (!calledFromDBus())
        return true;
    const QString caller = message().service();
    auto& checked = local().callerChecked;
    auto known = checked.find(caller);
    // The bus does not give a unique name to a second connection while it runs, so a verdict once
    // found stays right and the daemon is asked once per caller.
    if (known != checked.end())
        return known->second;
    QDBusMessage reply = callBusDaemon(connection(), "GetConnectionUnixUser", {caller});
    // No answer, or an empty one, counts as a refusal.
    bool allowed = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                   reply.arguments().first().toUInt() == static_cast<uint>(::getuid());
    checked[caller] = allowed;
    return allowed;
}

// The reply carries no result code, so a refused caller gets an empty list, the same as from a
// process without windows.
QList<WireEntry> DesktopObject::ListWindows() {
    QList<WireEntry> entries;
    if (!callerAllowed())
        return entries;
    for (Window window : registeredWindows()) {
        if (isWindow(window))
            entries.append(wireEntryOf(window));
    }
    return entries;
}

// The caller is checked before the window, so a refused caller gets the same answer whether or not
// the window exists. The other methods here keep this order.
int DesktopObject::WindowText(quint32 window, QString& text) {
    if (!callerAllowed())
        return asInt(RegistryResult::Refused);
    if (!isReachable(window))
        return asInt(RegistryResult::NoSuchWindow);
    text = toWire(windowText(window));
    return asInt(RegistryResult::Ok);
}

int DesktopObject::WindowClass(quint32 window, QString& windowClass) {
    if (!callerAllowed())
        return asInt(RegistryResult::Refused);
    if (!isReachable(window))
        return asInt(RegistryResult::NoSuchWindow);
    // A top-level window is described by its client's class, a window inside it by its own. The
    // qualified name is needed because the output parameter hides the function.
    windowClass = toWire(isRegistered(window) ? entryClass(window) : winsys::windowClass(window));
    return asInt(RegistryResult::Ok);
}

int DesktopObject::Post(quint32 window, quint32 msg, qlonglong mp1, qlonglong mp2, bool hasBlock,
                        const QByteArray& block) {
    if (!callerAllowed())
        return asInt(RegistryResult::Refused);
    if (!isReachable(window))
        return asInt(RegistryResult::NoSuchWindow);
    RemoteMessageRule rule = RemoteMessageRuleOf(msg);
    // The form of the call must match the rule exactly. Message 5096 needs a block: without one,
    // the sender's mp1 would reach a handler that expects a pointer. Message 0x1508 must come
    // without one, and an unlisted message is refused in either form.
    if (rule == RemoteMessageRule::Refused || (rule == RemoteMessageRule::NoBlock && hasBlock) ||
        (rule == RemoteMessageRule::BlockInFirst && !hasBlock)) {
        return asInt(RegistryResult::Refused);
    }
    return asInt(postLocal(window, msg, static_cast<MsgParam>(mp1), static_cast<MsgParam>(mp2),
                           hasBlock, block.constData(), static_cast<std::size_t>(block.size())));
}

int DesktopObject::Send(quint32 window, quint32 msg, qlonglong mp1, qlonglong mp2,
                        qlonglong& result) {
    result = 0;
    if (!callerAllowed())
        return asInt(RegistryResult::Refused);
    if (!isReachable(window))
        return asInt(RegistryResult::NoSuchWindow);
    // Messages whose first parameter is a block can be posted but not sent, since this call has no
    // way to carry the data.
    if (RemoteMessageRuleOf(msg) != RemoteMessageRule::NoBlock)
        return asInt(RegistryResult::Refused);
    // Runs the window procedure to its end before the reply goes out, so a slow handler uses up
    // the caller's three-second limit.
    result = send(window, msg, static_cast<MsgParam>(mp1), static_cast<MsgParam>(mp2));
    return asInt(RegistryResult::Ok);
}

int DesktopObject::Request(quint32 window, int request) {
    if (!callerAllowed())
        return asInt(RegistryResult::Refused);
    // Stricter than the message calls: the window must itself be a registered top-level one, not
    // just lie inside one. The range test must come before the cast to the enum.
    if (!isRegistered(window) || request < 1 || request > static_cast<int>(WindowRequest::Raise))
        return asInt(RegistryResult::NoSuchWindow);
    return asInt(requestLocal(window, static_cast<WindowRequest>(request)));
}

int DesktopObject::HitTest(qint32 x, qint32 y, quint32& hit, quint32& frame, quint32& client,
                           quint32& topClient) {
    // The outputs travel back even when the result is a failure, so they are given defined values
    // first.
    hit = frame = client = topClient = 0;
    if (!callerAllowed())
        return asInt(RegistryResult::Refused);
    DesktopHit result;
    if (!hitTestLocal(Point{x, y}, result))
        return asInt(RegistryResult::NoSuchWindow);
    hit = result.hit.window;
    frame = result.frame;
    client = result.client;
    topClient = result.topClient;
    return asInt(RegistryResult::Ok);
}

// --- Watching this process's top-level windows ----------------------------------------

namespace {

class Registrar final : public TopLevelObserver {
public:
    // The connection is arranged before the lock is taken. The window is recorded whether or not a
    // bus exists, so listing this process's own windows works without one.
    void created(Window window) override {
        connectAfterFirstPaint();
        std::lock_guard lock(local().mutex);
        local().windows.insert(window);
    }
    // The text is read afresh on every request; nothing to keep.
    void textChanged(Window) override {}
    void destroyed(Window window) override {
        std::lock_guard lock(local().mutex);
        local().windows.erase(window);
    }
};

Registrar& registrar() {
    // Not destroyed at exit, so windows that close late in the shutdown still find a valid
    // observer.
    static Registrar* instance = new Registrar;
    return *instance;
}

// Installed when the application object is made, so every program of the
// suite is on the desktop without doing anything for it.
void installRegistrar() {
    setTopLevelObserver(&registrar());
}

} // namespace

} // namespace registry_detail

} // namespace winsys

namespace {
// The startup macro builds another function's name from its argument, so it needs a plain
// identifier and cannot take the qualified name directly.
void installDesktopRegistrar() {
    winsys::registry_detail::installRegistrar();
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(installDesktopRegistrar)

namespace winsys {

// --- Public interface -------------------------------------------------------------------

using namespace registry_detail;

// Lists this process's windows first, then those of others by ascending process number. Without a
// bus the own windows are still returned.
std::vector<DesktopWindow> ListDesktopWindows() {
    connectIfDeferred();
    std::vector<DesktopWindow> result;
    for (Window window : registeredWindows()) {
        if (isWindow(window))
            result.push_back(desktopWindowOf(ownProcess(), wireEntryOf(window)));
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return result;
    registerWireTypes();

    // Ask every other process at once; each answer waits at most the limit.
    std::vector<std::pair<std::uint32_t, QDBusPendingCall>> calls;
    for (std::uint32_t process : otherProcesses(bus)) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            serviceOf(process), QString::fromLatin1(kObjectPath), QString::fromLatin1(kInterface),
            QStringLiteral("ListWindows"));
        calls.emplace_back(process, bus.asyncCall(call, kListTimeoutMs));
    }
    for (auto& [process, pending] : calls) {
        // The conversion also checks that the reply has the expected types. A process that fails,
        // ends or stays silent is skipped and the rest of the list stands.
        QDBusPendingReply<QList<WireEntry>> reply = awaitReply(pending, kListTimeoutMs);
        if (!reply.isValid())
            continue;
        for (const WireEntry& entry : reply.value())
            result.push_back(desktopWindowOf(process, entry));
    }
    return result;
}

// For a window of this process any valid handle will do and no bus is needed. The registration
// test applies to requests from outside.
RegistryResult QueryDesktopWindowText(DesktopWindowId id, std::string& text) {
    if (id.process == ownProcess()) {
        if (!isWindow(id.window))
            return RegistryResult::NoSuchWindow;
        text = windowText(id.window);
        return RegistryResult::Ok;
    }
    return queryString(id, "WindowText", text);
}

RegistryResult QueryDesktopWindowClass(DesktopWindowId id, std::string& windowClass) {
    if (id.process == ownProcess()) {
        if (!isWindow(id.window))
            return RegistryResult::NoSuchWindow;
        windowClass =
            isRegistered(id.window) ? entryClass(id.window) : winsys::windowClass(id.window);
        return RegistryResult::Ok;
    }
    return queryString(id, "WindowClass", windowClass);
}

// Within the process the rule table is not consulted; in another process that process's own rules
// decide, so the same message may give Ok here and Refused there.
RegistryResult PostDesktopMessage(DesktopWindowId id, Msg msg, MsgParam mp1, MsgParam mp2) {
    if (id.process == ownProcess())
        return postLocal(id.window, msg, mp1, mp2, false, nullptr, 0);
    QDBusMessage reply;
    return callRemote(id.process, "Post",
                      {QVariant::fromValue(quint32(id.window)), QVariant::fromValue(quint32(msg)),
                       QVariant::fromValue(qlonglong(mp1)), QVariant::fromValue(qlonglong(mp2)),
                       QVariant(false), QVariant(QByteArray())},
                      kQueryTimeoutMs, reply);
}

RegistryResult PostDesktopMessage(DesktopWindowId id, Msg msg, std::span<const std::byte> block,
                                  MsgParam mp2) {
    // Tested before anything is copied or sent. postLocal tests again on the receiving side, which
    // cannot rely on what the sender did.
    if (block.size() > kMaxMessageBlockBytes)
        return RegistryResult::BlockTooLarge;
    if (id.process == ownProcess())
        return postLocal(id.window, msg, 0, mp2, true, block.data(), block.size());
    QByteArray bytes(reinterpret_cast<const char*>(block.data()),
                     static_cast<qsizetype>(block.size()));
    QDBusMessage reply;
    // The first parameter goes out as 0 because the receiver replaces it with the address of its
    // own copy; an address from this process would mean nothing there.
    return callRemote(id.process, "Post",
                      {QVariant::fromValue(quint32(id.window)), QVariant::fromValue(quint32(msg)),
                       QVariant::fromValue(qlonglong(0)), QVariant::fromValue(qlonglong(mp2)),
                       QVariant(true), QVariant(bytes)},
                      kQueryTimeoutMs, reply);
}

RegistryResult SendDesktopMessage(DesktopWindowId id, Msg msg, MsgParam mp1, MsgParam mp2,
                                  MsgResult& result) {
    result = 0;
    if (id.process == ownProcess()) {
        if (!isWindow(id.window))
            return RegistryResult::NoSuchWindow;
        // A local send has no time limit and returns when the window procedure does.
        result = send(id.window, msg, mp1, mp2);
        return RegistryResult::Ok;
    }
    QDBusMessage reply;
    RegistryResult code =
        callRemote(id.process, "Send",
                   {QVariant::fromValue(quint32(id.window)), QVariant::fromValue(quint32(msg)),
                    QVariant::fromValue(qlonglong(mp1)), QVariant::fromValue(qlonglong(mp2))},
                   kSendTimeoutMs, reply);
    // The handler's value is argument 1, after the code. In other cases the result stays 0, so a
    // caller must look at the code to tell a failure from a handler that returned 0.
    if (code == RegistryResult::Ok && reply.arguments().size() >= 2)
        result = static_cast<MsgResult>(reply.arguments().at(1).toLongLong());
    return code;
}

namespace {
RegistryResult request(DesktopWindowId id, WindowRequest what) {
    if (id.process == ownProcess())
        return requestLocal(id.window, what);
    return remoteRequest(id, what);
}
} // namespace

RegistryResult CloseDesktopWindow(DesktopWindowId id) {
    return request(id, WindowRequest::Close);
}
RegistryResult RestoreDesktopWindow(DesktopWindowId id) {
    return request(id, WindowRequest::Restore);
}
RegistryResult ActivateDesktopWindow(DesktopWindowId id) {
    return request(id, WindowRequest::Activate);
}
RegistryResult RaiseDesktopWindow(DesktopWindowId id) {
    return request(id, WindowRequest::Raise);
}

// Tries this process's own windows before the bus, then asks the others one after another in
// ascending process order and stops at the first hit. A process that does not answer can hold this
// up for its whole time limit.
RegistryResult DesktopWindowFromPoint(Point screenPoint, DesktopHit& hit) {
    hit = DesktopHit{};
    if (hitTestLocal(screenPoint, hit))
        return RegistryResult::Ok;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return RegistryResult::NoSuchWindow;
    for (std::uint32_t process : otherProcesses(bus)) {
        QDBusMessage reply;
        RegistryResult result = callRemote(process, "HitTest",
                                           {QVariant::fromValue(qint32(screenPoint.x)),
                                            QVariant::fromValue(qint32(screenPoint.y))},
                                           kQueryTimeoutMs, reply);
        const QVariantList values = reply.arguments();
        // A full answer has five values: the code, then hit, frame, client and top client. Misses,
        // errors and short replies move on to the next process.
        if (result != RegistryResult::Ok || values.size() < 5)
            continue;
        hit.hit = DesktopWindowId{process, values.at(1).toUInt()};
        hit.frame = values.at(2).toUInt();
        hit.client = values.at(3).toUInt();
        hit.topClient = values.at(4).toUInt();
        return RegistryResult::Ok;
    }
    return RegistryResult::NoSuchWindow;
}

// For a window inside a frame this names the frame's top-level window, not the window passed in.
// If there is none, the window part is kNoWindow while the process is still filled in.
DesktopWindowId DesktopIdOf(Window window) {
    return DesktopWindowId{ownProcess(), topLevelOf(window)};
}

// Accepts only a parameter that came from a block message, or null. A block must be freed once, by
// whoever handled the message.
void FreeMessageBlock(MsgParam block) {
    freeBlock(toPointer<void>(block));
}

// Reads the size from the header in front of the data. The added zero is not counted, so a block
// of 5 bytes gives 5. Null and an empty block both give 0.
std::size_t MessageBlockSize(MsgParam block) {
    void* copy = toPointer<void>(block);
    if (copy == nullptr)
        return 0;
    std::size_t size = 0;
    std::memcpy(&size, blockStart(copy), sizeof size);
    return size;
}

// Replaces an earlier rule for the same message and affects this process alone. It takes effect
// from the next request, as rules are looked up afresh each time.
void AllowRemoteMessage(Msg msg, RemoteMessageRule rule) {
    std::lock_guard lock(local().mutex);
    local().rules[msg] = rule;
}

RemoteMessageRule RemoteMessageRuleOf(Msg msg) {
    std::lock_guard lock(local().mutex);
    auto found = local().rules.find(msg);
    return found == local().rules.end() ? RemoteMessageRule::Refused : found->second;
}

bool DesktopRegistryConnected() {
    // Without this, a question asked before the first paint would get false merely because the
    // connection was still waiting its turn.
    connectIfDeferred();
    return local().connected;
}

} // namespace winsys
