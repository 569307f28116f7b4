// The player's remote control on the session bus: the two MPRIS 2 interfaces
// at /org/mpris/MediaPlayer2, answered from the program's last report. The
// bus connection delivers on the GUI thread; commands reach the program from
// the event loop once the caller has its reply.
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <cmath>
#include <cstring>

#include "pmmedia.h"

namespace {

// The object is registered here, taken off here, and Notify sends its signals from here: clients
// match a signal to the object by this path.
const char kPath[] = "/org/mpris/MediaPlayer2";
const char kPlayerIface[] = "org.mpris.MediaPlayer2.Player";
const char kNoTrack[] = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// What one registration holds. MediaRegister makes it and MediaUnregister frees it; the adaptors
// have no data of their own and read from here.
struct Service {
    HWND hwnd = 0;
    PFNMEDIACMD pfnCommand = nullptr;
    // May be null; Position then reads 0.
    PFNMEDIAPOS pfnPosition = nullptr;
    QString identity, desktopEntry, busName;
    QStringList mimeTypes;
    // A copy of the last report. The property getters answer from it, and MediaReport compares the
    // next report with it to find what changed.
    MEDIASTATE state{};
    // Parent of both adaptors and context of the queued commands: deleting it deletes the adaptors
    // and drops the commands still waiting.
    QObject *object = nullptr;
};
// Null while nothing is registered; there is one registration at a time.
Service *gService = nullptr;

// After the reply: the program may open a box or load a song in answer.
// Dropped while a modal window is up, as clicks on the program's other
// windows are: it would run inside that window's wait.
void Defer(ULONG ulCmd, ULONG ulArg = 0, const QByteArray &arg = QByteArray())
{
    // Without a command handler nothing is queued, and the D-Bus call still succeeds.
    if (!gService || !gService->pfnCommand)
        return;
    // The lambda keeps its own copies, as the caller's values are gone by the time the event loop
    // runs it.
    QMetaObject::invokeMethod(
        gService->object,
        [ulCmd, ulArg, arg] {
            // Tested when the command runs, not when it is queued, since a modal window may open
            // in between. MMC_RAISE passes even then.
            if (ulCmd != MMC_RAISE && QApplication::activeModalWidget())
                return;
            // The registration is looked up again because it may have ended since. A default
            // QByteArray is null and reaches the handler as a null pointer; other text is valid
            // only until the handler returns.
            if (gService && gService->pfnCommand)
                gService->pfnCommand(gService->hwnd, ulCmd, ulArg, arg.isNull() ? nullptr : arg.constData());
        },
        Qt::QueuedConnection);
}

// A status other than playing or paused, even an unknown one, reads as "Stopped".
QString StatusText(ULONG ulStatus)
{
    switch (ulStatus) {
    case MMS_PLAYING: return QStringLiteral("Playing");
    case MMS_PAUSED: return QStringLiteral("Paused");
    default: return QStringLiteral("Stopped");
    }
}

// Serves both the Metadata property and the change signal, so a client sees the same map whichever
// way it learns of it.
QVariantMap MetadataOf(const MEDIASTATE &s)
{
    QVariantMap m;
    // Track 0 stands for no track: the map then has the NoTrack path alone, whatever title, file
    // or length the state holds.
    if (s.idTrack == 0) {
        // Wrapped as QDBusObjectPath so that it travels as an object path; a plain QString would
        // go out as a string.
        m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(kNoTrack)));
        return m;
    }
    m.insert(QStringLiteral("mpris:trackid"),
             QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/quavix/Quavix/Track/%1").arg(s.idTrack))));
    m.insert(QStringLiteral("xesam:title"), QString::fromUtf8(s.szTitle));
    if (s.szFile[0])
        m.insert(QStringLiteral("xesam:url"),
                 QString::fromLatin1(QUrl::fromLocalFile(QString::fromUtf8(s.szFile)).toEncoded()));
    // A negative length leaves the entry out; 0 is reported as a length. The cast to qlonglong
    // gives the D-Bus type "x".
    if (s.llLengthUs >= 0)
        m.insert(QStringLiteral("mpris:length"), qlonglong(s.llLengthUs));
    return m;
}

// The getters use gService unchecked. That holds because MediaRegister sets it before the object
// goes on the bus, and it is cleared only after the object has been taken off.
class RootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ yes)
    Q_PROPERTY(bool CanRaise READ yes)
    Q_PROPERTY(bool Fullscreen READ no)
    Q_PROPERTY(bool CanSetFullscreen READ no)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ schemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ mimeTypes)
public:
    explicit RootAdaptor(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    bool yes() const { return true; }
    bool no() const { return false; }
    QString identity() const { return gService->identity; }
    QString desktopEntry() const { return gService->desktopEntry; }
    // Matches OpenUri, which refuses every other scheme.
    QStringList schemes() const { return {QStringLiteral("file")}; }
    QStringList mimeTypes() const { return gService->mimeTypes; }
public slots:
    void Raise() { Defer(MMC_RAISE); }
    void Quit() { Defer(MMC_QUIT); }
};

// The setters do not touch the stored state. They queue a command, and the property reads as
// before until the program's next MediaReport brings the new value.
class PlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    // Written out for one annotation: the position changes all the time and
    // is never signalled, so a client must not wait for it.
    Q_CLASSINFO("D-Bus Introspection",
                "  <interface name=\"org.mpris.MediaPlayer2.Player\">\n"
                "    <method name=\"Next\"/>\n"
                "    <method name=\"Previous\"/>\n"
                "    <method name=\"Pause\"/>\n"
                "    <method name=\"PlayPause\"/>\n"
                "    <method name=\"Stop\"/>\n"
                "    <method name=\"Play\"/>\n"
                "    <method name=\"Seek\"><arg name=\"Offset\" type=\"x\" direction=\"in\"/></method>\n"
                "    <method name=\"SetPosition\"><arg name=\"TrackId\" type=\"o\" direction=\"in\"/>"
                "<arg name=\"Position\" type=\"x\" direction=\"in\"/></method>\n"
                "    <method name=\"OpenUri\"><arg name=\"Uri\" type=\"s\" direction=\"in\"/></method>\n"
                "    <signal name=\"Seeked\"><arg name=\"Position\" type=\"x\"/></signal>\n"
                "    <property name=\"PlaybackStatus\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"LoopStatus\" type=\"s\" access=\"readwrite\"/>\n"
                "    <property name=\"Rate\" type=\"d\" access=\"readwrite\"/>\n"
                "    <property name=\"Shuffle\" type=\"b\" access=\"readwrite\"/>\n"
                "    <property name=\"Metadata\" type=\"a{sv}\" access=\"read\">"
                "<annotation name=\"org.qtproject.QtDBus.QtTypeName\" value=\"QVariantMap\"/></property>\n"
                "    <property name=\"Volume\" type=\"d\" access=\"readwrite\"/>\n"
                "    <property name=\"Position\" type=\"x\" access=\"read\">"
                "<annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" value=\"false\"/></property>\n"
                "    <property name=\"MinimumRate\" type=\"d\" access=\"read\"/>\n"
                "    <property name=\"MaximumRate\" type=\"d\" access=\"read\"/>\n"
                "    <property name=\"CanGoNext\" type=\"b\" access=\"read\"/>\n"
                "    <property name=\"CanGoPrevious\" type=\"b\" access=\"read\"/>\n"
                "    <property name=\"CanPlay\" type=\"b\" access=\"read\"/>\n"
                "    <property name=\"CanPause\" type=\"b\" access=\"read\"/>\n"
                "    <property name=\"CanSeek\" type=\"b\" access=\"read\"/>\n"
                "    <property name=\"CanControl\" type=\"b\" access=\"read\"/>\n"
                "  </interface>\n")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(double Rate READ one WRITE setRate)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ one)
    Q_PROPERTY(double MaximumRate READ one)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ no)
    Q_PROPERTY(bool CanControl READ yes)
public:
    explicit PlayerAdaptor(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    const MEDIASTATE &s() const { return gService->state; }
    QString playbackStatus() const { return StatusText(s().ulStatus); }
    QString loopStatus() const { return s().fLoop ? QStringLiteral("Playlist") : QStringLiteral("None"); }
    // The queue loops as a whole or not at all: "Track" is not a state it has.
    void setLoopStatus(const QString &v)
    {
        // "Playlist" sends 1 and "None" sends 0; another value sends nothing and leaves the caller
        // without an error.
        if (v == QLatin1String("Playlist") || v == QLatin1String("None"))
            Defer(MMC_LOOP, v == QLatin1String("Playlist") ? 1 : 0);
    }
    // Serves Rate and both of its limits, which tells clients that the speed is fixed. A write to
    // Rate is therefore accepted and has no effect.
    double one() const { return 1.0; }
    void setRate(double) {}
    bool shuffle() const { return s().fShuffle != 0; }
    void setShuffle(bool f) { Defer(MMC_SHUFFLE, f ? 1 : 0); }
    QVariantMap metadata() const { return MetadataOf(s()); }
    // The program's volume runs to 128 and the bus wants 1.0 for full: 64 reads as 0.5.
    double volume() const { return s().ulVolume / 128.0; }
    void setVolume(double v)
    {
        // NaN fails both comparisons below, so it would get through the clamp, and converting it
        // to ULONG is undefined.
        if (std::isnan(v))
            return;
        // Clamped before scaling, so the cast gets a value from 0 to 128: -0.2 gives 0, 0.3 gives
        // 38 (from 38.4), and 1.7 gives 128.
        double level = std::round((v < 0 ? 0 : v > 1 ? 1 : v) * 128);
        Defer(MMC_VOLUME, ULONG(level));
    }
    // The position is not part of the reports, so the program is asked at each read. While stopped
    // it is 0 without asking.
    qlonglong position() const
    {
        if (s().ulStatus == MMS_STOPPED || !gService->pfnPosition)
            return 0;
        return gService->pfnPosition(gService->hwnd);
    }
    bool canGoNext() const { return s().fCanNext != 0; }
    bool canGoPrevious() const { return s().fCanPrevious != 0; }
    bool canPlay() const { return s().fCanPlay != 0; }
    bool canPause() const { return s().fCanPause != 0; }
    bool yes() const { return true; }
    bool no() const { return false; }
public slots:
    // These slots only queue their command, so the caller gets its reply before the program acts,
    // and the reply does not tell whether it did.
    void Next() { Defer(MMC_NEXT); }
    void Previous() { Defer(MMC_PREVIOUS); }
    void Pause() { Defer(MMC_PAUSE); }
    void PlayPause() { Defer(MMC_PLAYPAUSE); }
    void Stop() { Defer(MMC_STOP); }
    void Play() { Defer(MMC_PLAY); }
    // Nothing seeks: CanSeek is false.
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath &, qlonglong) {}
    // Qt fills in the trailing QDBusMessage itself; it is no argument on the bus, which is why the
    // introspection text lists only Uri.
    void OpenUri(const QString &uri, const QDBusMessage &msg)
    {
        const QUrl url(uri, QUrl::StrictMode);
        const QString path = url.isValid() && url.scheme() == QLatin1String("file") && url.host().isEmpty()
                                 ? url.toLocalFile()
                                 : QString();
        if (path.isEmpty() || !path.startsWith(QLatin1Char('/'))) {
            // Marks the reply as handled here; otherwise Qt would also send its usual empty reply
            // after the error.
            msg.setDelayedReply(true);
            QDBusConnection::sessionBus().send(
                msg.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                     QStringLiteral("Only a local file's URI (file:///...) can be opened: ") + uri));
            return;
        }
        const QByteArray name = path.toUtf8();
        // At most 4095 bytes pass, which with the closing zero fill 4096. The limit counts UTF-8
        // bytes, not characters. A zero byte, which "%00" in the URI can produce, would cut the
        // name short for a handler that reads a C string.
        if (name.size() >= 4096 || name.contains('\0')) {
            msg.setDelayedReply(true);
            QDBusConnection::sessionBus().send(msg.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), QStringLiteral("The file name is too long")));
            return;
        }
        Defer(MMC_OPENFILE, 0, name);
    }
signals:
    void Seeked(qlonglong Position);
};

// Sends the standard PropertiesChanged signal for one interface. An empty map sends nothing, so a
// report that repeats the last one is silent.
void Notify(const char *iface, const QVariantMap &changed)
{
    if (changed.isEmpty())
        return;
    QDBusMessage sig =
        QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.DBus.Properties"), "PropertiesChanged");
    // The third argument names properties that changed without their value being sent; it stays
    // empty because the map carries each new value.
    sig << QString::fromLatin1(iface) << changed << QStringList();
    QDBusConnection::sessionBus().send(sig);
}

}  // namespace

// Puts the player on the bus, or returns FALSE with nothing left behind: when one is registered
// already, a needed argument is null, there is no session bus, or no name could be had.
BOOL MediaRegister(HWND hwnd, const MEDIAREG *pReg, const MEDIASTATE *pState)
{
    if (gService || !pReg || !pReg->pszName || !pState)
        return FALSE;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return FALSE;
    auto *svc = new Service;
    svc->hwnd = hwnd;
    svc->pfnCommand = pReg->pfnCommand;
    svc->pfnPosition = pReg->pfnPosition;
    // The texts are converted into strings of the service's own, so pReg and what it points to
    // need not outlive this call.
    svc->identity = QString::fromUtf8(pReg->pszIdentity ? pReg->pszIdentity : pReg->pszName);
    svc->desktopEntry = QString::fromUtf8(pReg->pszDesktopEntry ? pReg->pszDesktopEntry : "");
    for (ULONG i = 0; i < pReg->cMimeTypes; ++i)
        svc->mimeTypes << QString::fromUtf8(pReg->apszMimeTypes[i]);
    svc->state = *pState;
    svc->object = new QObject;
    // Qt finds adaptors among the children of the registered object, so both are made before
    // registerObject.
    new RootAdaptor(svc->object);
    new PlayerAdaptor(svc->object);
    // Set before the object is registered, as the getters read through it.
    gService = svc;
    // The object first: a client that sees the name appear finds it answering.
    bool ok = bus.registerObject(kPath, svc->object);
    const QString name = QStringLiteral("org.mpris.MediaPlayer2.") + QString::fromUtf8(pReg->pszName);
    // When the plain name is taken, by a second running copy for instance, the process id makes
    // another: pid 4711 adds ".instance4711". The name that worked is kept for MediaUnregister.
    if (ok && bus.registerService(name))
        svc->busName = name;
    else if (ok && bus.registerService(name + QStringLiteral(".instance%1").arg(getpid())))
        svc->busName = name + QStringLiteral(".instance%1").arg(getpid());
    // An empty busName means that the object or both names failed; the steps that did succeed are
    // undone.
    if (svc->busName.isEmpty()) {
        if (ok)
            bus.unregisterObject(kPath);
        gService = nullptr;
        delete svc->object;
        delete svc;
        return FALSE;
    }
    return TRUE;
}

// Compares the report with the last one, stores it, and signals only the properties that differ.
// The position is not part of it.
void MediaReport(const MEDIASTATE *pState)
{
    if (!gService || !pState)
        return;
    MEDIASTATE &old = gService->state;
    const MEDIASTATE &now = *pState;
    QVariantMap changed;
    if (now.ulStatus != old.ulStatus)
        changed.insert(QStringLiteral("PlaybackStatus"), StatusText(now.ulStatus));
    // Metadata is a single property, so a change in one of these four fields sends the whole map
    // again.
    if (now.idTrack != old.idTrack || strcmp(now.szTitle, old.szTitle) != 0 || strcmp(now.szFile, old.szFile) != 0 ||
        now.llLengthUs != old.llLengthUs)
        changed.insert(QStringLiteral("Metadata"), MetadataOf(now));
    if (now.ulVolume != old.ulVolume)
        changed.insert(QStringLiteral("Volume"), now.ulVolume / 128.0);
    // The negations compare the flags as true or false: going from 1 to 2 is no change and sends
    // no signal.
    if (!now.fLoop != !old.fLoop)
        changed.insert(QStringLiteral("LoopStatus"), now.fLoop ? QStringLiteral("Playlist") : QStringLiteral("None"));
    if (!now.fShuffle != !old.fShuffle)
        changed.insert(QStringLiteral("Shuffle"), now.fShuffle != 0);
    if (!now.fCanNext != !old.fCanNext)
        changed.insert(QStringLiteral("CanGoNext"), now.fCanNext != 0);
    if (!now.fCanPrevious != !old.fCanPrevious)
        changed.insert(QStringLiteral("CanGoPrevious"), now.fCanPrevious != 0);
    if (!now.fCanPlay != !old.fCanPlay)
        changed.insert(QStringLiteral("CanPlay"), now.fCanPlay != 0);
    if (!now.fCanPause != !old.fCanPause)
        changed.insert(QStringLiteral("CanPause"), now.fCanPause != 0);
    // Stored before the signal goes out, so a client that reads a property in answer to it gets
    // the new value. old refers to the service's own state.
    old = now;
    Notify(kPlayerIface, changed);
}

// Does nothing when nothing is registered. The name and the object leave the bus before gService
// is cleared, since the getters need it while they can be called.
void MediaUnregister(void)
{
    if (!gService)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(gService->busName);
    bus.unregisterObject(kPath);
    Service *svc = gService;
    gService = nullptr;
    // Takes both adaptors with it, along with the commands still queued on this object.
    delete svc->object;
    delete svc;
}

#include "media.moc"
