#pragma once
// The bus side of the desktop registry (internal to winsys): the object each
// process exports on the session bus, and the entry record on the wire.

#include <QDBusArgument>
#include <QDBusContext>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

namespace winsys::registry_detail {

inline constexpr const char* kObjectPath = "/org/talvorn/Desktop";
inline constexpr const char* kInterface = "org.talvorn.Desktop1";

// One window as ListWindows hands it over: (u u s s i i i i b b).
struct WireEntry {
    quint32 window = 0;
    quint32 client = 0;
    QString text;
    QString windowClass;
    qint32 left = 0;
    qint32 bottom = 0;
    qint32 right = 0;
    qint32 top = 0;
    bool visible = false;
    bool minimised = false;
};

QDBusArgument& operator<<(QDBusArgument& argument, const WireEntry& entry);
const QDBusArgument& operator>>(const QDBusArgument& argument, WireEntry& entry);

// The exported object.  Every method answers with a RegistryResult number
// (out values after it); requests from a peer of another user are refused.
class DesktopObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.talvorn.Desktop1")

public:
    using QObject::QObject;

public slots:
    QList<winsys::registry_detail::WireEntry> ListWindows();
    int WindowText(quint32 window, QString& text);
    int WindowClass(quint32 window, QString& windowClass);
    int Post(quint32 window, quint32 msg, qlonglong mp1, qlonglong mp2, bool hasBlock,
             const QByteArray& block);
    int Send(quint32 window, quint32 msg, qlonglong mp1, qlonglong mp2, qlonglong& result);
    int Request(quint32 window, int request);
    int HitTest(qint32 x, qint32 y, quint32& hit, quint32& frame, quint32& client,
                quint32& topClient);

private:
    bool callerAllowed();
};

} // namespace winsys::registry_detail

Q_DECLARE_METATYPE(winsys::registry_detail::WireEntry)
