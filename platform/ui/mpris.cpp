// The desktop's player controls (platform/mediactl.h): two QtDBus adaptors
// on one object at /org/mpris/MediaPlayer2.  Every property is read from the
// window (MC_QUERY) when asked.  Whenever the UI thread has done something
// and is about to wait again, the announced properties are compared with the
// window's answer and PropertiesChanged goes out for those that differ (a
// recording's growing length once a second): the window changes only while
// the thread runs, so a thread asleep has nothing new to tell and is not
// woken for it.  Commands are posted to the window, so they run in order with
// everything else of the program.
#include "platform/mediactl.h"

#ifdef KELDAP_HAVE_QTDBUS

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QAbstractEventDispatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "platform/ui/core.h"

namespace ui {
namespace {

const char kObjectPath[] = "/org/mpris/MediaPlayer2";
const char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";

HWND g_window = nullptr;

MEDIASTATE Query() {
    MEDIASTATE s{};
    if (g_window && Find(g_window)) SendMessage(g_window, WM_MEDIACONTROL, MC_QUERY, (LPARAM)&s);
    return s;
}

void Command(UINT what, LPARAM arg = 0) {
    if (g_window && Find(g_window)) PostMessage(g_window, WM_MEDIACONTROL, what, arg);
}

QString StatusName(UINT status) {
    switch (status) {
    case MEDIA_PLAYING: return QStringLiteral("Playing");
    case MEDIA_PAUSED: return QStringLiteral("Paused");
    default: return QStringLiteral("Stopped");
    }
}

QString AbsolutePath(const MEDIASTATE &s) {
    const QString path = QString::fromUtf8(s.path);
    return path.startsWith('/') ? path : QDir::currentPath() + "/" + path;
}

// A track id that changes with the file, as clients tell tracks apart by it.
QString TrackId(const MEDIASTATE &s) {
    if (!s.path[0]) return QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
    const size_t id = std::hash<std::string>()(AbsolutePath(s).toStdString());
    return QStringLiteral("/org/keldap/track/%1").arg((qulonglong)id, 16, 16, QLatin1Char('0'));
}

QVariantMap Metadata(const MEDIASTATE &s) {
    // What follows from the file alone is made again only for another file
    // (a recording's length changes every second, its file does not).
    static QString file;
    static QVariant trackId, title, url;
    const QString absolute = s.path[0] ? AbsolutePath(s) : QString();
    if (trackId.isNull() || absolute != file) {
        file = absolute;
        trackId = QVariant::fromValue(QDBusObjectPath(TrackId(s)));
        title = absolute.section('/', -1);
        url = QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded);
    }
    QVariantMap m;
    m.insert("mpris:trackid", trackId);
    if (!s.path[0]) return m;
    m.insert("xesam:title", title);
    m.insert("xesam:url", url);
    m.insert("mpris:length", (qlonglong)s.lengthMs * 1000);
    return m;
}

class RootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ yes)
    Q_PROPERTY(bool CanRaise READ yes)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ schemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ mimeTypes)

  public:
    explicit RootAdaptor(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    bool yes() const { return true; }
    bool no() const { return false; }
    QString identity() const { return QStringLiteral("KELDAP"); }
    QString desktopEntry() const { return QStringLiteral("keldap"); }
    QStringList schemes() const { return {QStringLiteral("file")}; }
    QStringList mimeTypes() const {
        return {"audio/x-wav", "audio/wav", "audio/vnd.wave", "audio/mpeg", "audio/ogg", "audio/x-vorbis+ogg"};
    }

  public slots:
    void Raise() {
        Wnd *w = g_window ? Find(g_window) : nullptr;
        if (!w || !w->frame) return;
        if (w->frame->isMinimized()) w->frame->showNormal();
        w->frame->show();
        w->frame->raise();
        w->frame->activateWindow();
    }
    void Quit() { Command(MC_QUIT); }
};

class PlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ one WRITE setIgnored)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ one WRITE setIgnored)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ one)
    Q_PROPERTY(double MaximumRate READ one)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canSeek)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ yes)

  public:
    explicit PlayerAdaptor(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    QString playbackStatus() const { return StatusName(Query().status); }
    double one() const { return 1.0; }
    void setIgnored(double) {}
    QVariantMap metadata() const { return Metadata(Query()); }
    qlonglong position() const { return (qlonglong)Query().positionMs * 1000; }
    bool canGoNext() const { return Query().canNext != 0; }
    bool canPlay() const { return Query().canPlay != 0; }
    bool canPause() const { return Query().canPause != 0; }
    bool canSeek() const { return Query().canSeek != 0; }
    bool yes() const { return true; }
    bool no() const { return false; }

  public slots:
    void Play() { Command(MC_PLAY); }
    void Pause() { Command(MC_PAUSE); }
    void PlayPause() { Command(MC_PLAYPAUSE); }
    void Stop() { Command(MC_STOP); }
    void Next() { Command(MC_NEXT); }
    // Previous goes back to the start of the file: there is no list behind.
    void Previous() { Command(MC_PREVIOUS); }
    // An offset in microseconds; before the start means the start, past the
    // end the end (the play then ends as it would have, and a play list goes on).
    void Seek(qlonglong offset) {
        const MEDIASTATE s = Query();
        if (!s.canSeek) return;
        const qlonglong target = std::clamp<qlonglong>((qlonglong)s.positionMs + offset / 1000, 0, s.lengthMs);
        Command(MC_SETPOSITION, (LPARAM)target);
    }
    // Only for the current file, and only within it.
    void SetPosition(const QDBusObjectPath &track, qlonglong position) {
        const MEDIASTATE s = Query();
        if (!s.canSeek || track.path() != TrackId(s) || position < 0 || position / 1000 > (qlonglong)s.lengthMs) return;
        Command(MC_SETPOSITION, (LPARAM)(position / 1000));
    }
    // A local file (the one scheme offered); the window decides whether it can be opened now.
    void OpenUri(const QString &uri) {
        static char path[KELDAP_PATH_MAX];
        const QUrl url(uri);
        if (!url.isLocalFile()) return;
        const QByteArray name = QFile::encodeName(url.toLocalFile());
        if (name.isEmpty() || name.size() >= (qsizetype)sizeof path) return;
        memcpy(path, name.constData(), (size_t)name.size() + 1);
        Command(MC_OPEN, (LPARAM)path);
    }

  signals:
    void Seeked(qlonglong position);
};

// The object the adaptors hang on, and the watch for changes.
class Service : public QObject {
  public:
    Service() {
        new RootAdaptor(this);
        new PlayerAdaptor(this);
        // A loop that runs for long without waiting (a peeking loop) still
        // gets a look every 250 ms, at the first pass of its loop after that.
        if (QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance()) {
            connect(d, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
                Announce();
                slept_ = true;
            });
            connect(d, &QAbstractEventDispatcher::awake, this, [this] {
                if (slept_) {
                    // Nothing changed while the thread slept: the 250 ms run from now.
                    slept_ = false;
                    sinceLook_.start();
                } else if (!sinceLook_.isValid() || sinceLook_.hasExpired(250)) {
                    Announce();
                }
            });
        }
    }

    // Sends PropertiesChanged for what differs from what was last announced.
    void Announce() {
        sinceLook_.start();
        const MEDIASTATE s = Query();
        if (announced_ && Unchanged(s)) return;
        seen_ = s;
        QVariantMap changed;
        const QString status = StatusName(s.status);
        const QVariantMap metadata = Metadata(s);
        if (status != status_) changed.insert("PlaybackStatus", status);
        if (metadata != metadata_) changed.insert("Metadata", metadata);
        if (s.canPlay != canPlay_) changed.insert("CanPlay", s.canPlay != 0);
        if (s.canPause != canPause_) changed.insert("CanPause", s.canPause != 0);
        if (s.canNext != canNext_) changed.insert("CanGoNext", s.canNext != 0);
        if (s.canSeek != canSeek_) {
            changed.insert("CanSeek", s.canSeek != 0);
            changed.insert("CanGoPrevious", s.canSeek != 0);
        }
        const bool jumped = announced_ && s.jumps != jumps_;
        status_ = status;
        metadata_ = metadata;
        canPlay_ = s.canPlay;
        canPause_ = s.canPause;
        canNext_ = s.canNext;
        canSeek_ = s.canSeek;
        jumps_ = s.jumps;
        if (jumped) {
            // Position itself is not announced; a jump is, with where it went.
            QDBusMessage seeked = QDBusMessage::createSignal(kObjectPath, kPlayerInterface, "Seeked");
            seeked << (qlonglong)s.positionMs * 1000;
            QDBusConnection::sessionBus().send(seeked);
        }
        if (changed.isEmpty() || !announced_) {
            announced_ = true;  // the first look only sets what clients have read
            return;
        }
        QDBusMessage signal =
            QDBusMessage::createSignal(kObjectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
        signal << QString(kPlayerInterface) << changed << QStringList();
        QDBusConnection::sessionBus().send(signal);
    }

  private:
    // Nothing to announce since the last look: what is announced is as it
    // was, and a recording's growing length has not yet reached its next
    // whole second (it is told once a second, not at every buffer).
    bool Unchanged(const MEDIASTATE &s) const {
        const MEDIASTATE &o = seen_;
        if (s.status != o.status || s.canPlay != o.canPlay || s.canPause != o.canPause || s.canNext != o.canNext ||
            s.canSeek != o.canSeek || s.jumps != o.jumps || strcmp(s.path, o.path) != 0)
            return false;
        return s.lengthMs == o.lengthMs || (s.lengthMs > o.lengthMs && s.lengthMs / 1000 == o.lengthMs / 1000);
    }

    QElapsedTimer sinceLook_;
    bool slept_ = false;
    MEDIASTATE seen_{};  // the window's answer when last announced (or first looked at)
    bool announced_ = false;
    QString status_;
    QVariantMap metadata_;
    BOOL canPlay_ = 0, canPause_ = 0, canNext_ = 0, canSeek_ = 0;
    DWORD jumps_ = 0;
};

std::unique_ptr<Service> g_service;
QString g_name;

}  // namespace
}  // namespace ui

BOOL MediaControlStart(HWND window) {
    using namespace ui;
    if (g_service) return TRUE;
    // No session bus named: none is started for us (an X11 autolaunch would make one).
    const char *address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) return FALSE;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return FALSE;
    g_window = window;
    auto service = std::make_unique<Service>();
    if (!bus.registerObject(kObjectPath, service.get(), QDBusConnection::ExportAdaptors)) {
        g_window = nullptr;
        return FALSE;
    }
    QString name = QStringLiteral("org.mpris.MediaPlayer2.keldap");
    if (!bus.registerService(name)) {
        name += QStringLiteral(".instance%1").arg(getpid());
        if (!bus.registerService(name)) {
            bus.unregisterObject(kObjectPath);
            g_window = nullptr;
            return FALSE;
        }
    }
    g_name = name;
    g_service = std::move(service);
    return TRUE;
}

void MediaControlStop(void) {
    using namespace ui;
    if (!g_service) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(g_name);
    bus.unregisterObject(kObjectPath);
    g_service.reset();
    g_window = nullptr;
}

#include "mpris.moc"

#else

// Built without QtDBus: there are no player controls.
BOOL MediaControlStart(HWND) { return FALSE; }
void MediaControlStop(void) {}

#endif
