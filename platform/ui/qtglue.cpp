// The Qt side of the loop: the application object, pumping its events,
// sleeping until a deadline or a wake-up from another thread.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLibraryInfo>
#include <QThread>
#include <QTranslator>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <future>

#ifdef KELDAP_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include "platform/system/clock.h"
#include "platform/ui/core.h"
#include "platform/ui/queue.h"

namespace ui {

namespace {
QApplication *g_app = nullptr;
int g_argc = 1;
char g_arg0[] = "keldap";
char *g_argv[] = {g_arg0, nullptr};
QTimer *g_waitTimer = nullptr;
std::atomic<bool> g_harness{false};
}  // namespace

namespace {
LANGID g_uiLanguage = 0;  // 0: the locale's
QTranslator *g_toolkitJa = nullptr;
bool g_translationsWanted = false;
}  // namespace

bool ToolkitJapanese() {
    if (g_uiLanguage) return PRIMARYLANGID(g_uiLanguage) == LANG_JAPANESE;
    return OemCharSet() == SHIFTJIS_CHARSET;
}

// The toolkit's Japanese texts are installed while the interface is
// Japanese and removed when it is not.
static void ApplyToolkitTranslations() {
    if (!QApplication::instance()) return;
    bool japanese = ToolkitJapanese();
    if (japanese && !g_toolkitJa) {
        auto *t = new QTranslator(QApplication::instance());
        if (t->load(QLocale(QLocale::Japanese, QLocale::Japan), "qtbase", "_",
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QApplication::installTranslator(t);
            g_toolkitJa = t;
        } else {
            delete t;
        }
    } else if (!japanese && g_toolkitJa) {
        QApplication::removeTranslator(g_toolkitJa);
        delete g_toolkitJa;
        g_toolkitJa = nullptr;
    }
}

void EnsureToolkitTranslations() {
    ShowImagePlugins();
    g_translationsWanted = true;
    ApplyToolkitTranslations();
}

void SetToolkitLanguage(LANGID lang) {
    g_uiLanguage = lang;
    if (g_translationsWanted || g_toolkitJa) ApplyToolkitTranslations();
}

LANGID ToolkitLanguage() { return g_uiLanguage; }

namespace {
// Reading the desktop's font configuration and the caches of its font
// folders takes about ten milliseconds, all before the first text can be
// measured.  It runs beside the toolkit's own start (the display connection)
// and is waited for before the first font is asked for.
std::future<void> g_fontConfig;

void WaitForFontConfig() {
    if (g_fontConfig.valid()) g_fontConfig.get();
}

// Neither a toolkit platform nor a display is named.
bool NoDisplayNamed() {
    const char *qpa = std::getenv("QT_QPA_PLATFORM");
    return (!qpa || !*qpa) && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
}
}  // namespace

// On X11 the windows' images go to the server over the connection.  Through
// shared memory, Qt waits for the server (a round trip) before each repaint
// until it has read the last one; the program's repaints are a status line
// and a meter a few times a second, small enough that the copy costs less
// than the wait.  Set while the process has one thread, as the environment
// must not change under the sound thread (nor under the font thread started
// here); a user's own setting stays.  So is the offscreen platform of a
// start without a display.
void PrepareToolkit() {
    setenv("QT_XCB_NO_MITSHM", "1", 0);
    // Without a display the program still runs (scripted recording on a server).
    if (NoDisplayNamed()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
#ifdef KELDAP_HAVE_FONTCONFIG
    if (!g_fontConfig.valid() && !QCoreApplication::instance())
        g_fontConfig = std::async(std::launch::async, [] { FcInit(); });
#endif
}

namespace {
// The toolkit asks every image plugin it has (SVG, GIF, JPEG, ICO...) whether it reads an image
// before it reads one, even a PNG it reads itself, and loads each plugin and its libraries for the
// question.  The images of the start are PNGs only: the window's icon and the style's own icons
// of the menu bar.  So the plugin folders are out of sight until the main window is made (or a
// box, a dialog or a stock icon comes first); a play from the command line that shows nothing
// more never loads them.  The style, which a plugin may provide, is made before.
QStringList g_hiddenLibraryPaths;
bool g_pluginsHidden = false;
}  // namespace

void HideImagePlugins() {
    if (g_pluginsHidden) return;
    QApplication::style();
    g_hiddenLibraryPaths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    g_pluginsHidden = true;
}

void ShowImagePlugins() {
    if (!g_pluginsHidden) return;
    g_pluginsHidden = false;
    QCoreApplication::setLibraryPaths(g_hiddenLibraryPaths);
    g_hiddenLibraryPaths.clear();
}

void EnsureApp(bool offscreen) {
    bool made = false;
    if (QApplication::instance()) {
        if (!g_app) g_app = qobject_cast<QApplication *>(QApplication::instance());
    } else {
        // Without a display the program still runs (scripted recording on a server).
        if (offscreen || NoDisplayNamed()) {
            // The font thread reads the environment.
            WaitForFontConfig();
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        g_app = new QApplication(g_argc, g_argv);
        QApplication::setQuitOnLastWindowClosed(false);
        made = true;
    }
    WaitForFontConfig();
    if (made) HideImagePlugins();  // makes the style, which may ask for fonts
    if (!g_waitTimer) {
        g_waitTimer = new QTimer();
        g_waitTimer->setSingleShot(true);
        g_waitTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(g_waitTimer, &QTimer::timeout, [] {});
        InstallKeyFilterOnApp();
        InstallAccessibility();
    }
}

bool AppRunning() { return QApplication::instance() != nullptr; }
bool HarnessActive() { return g_harness.load(); }
void SetHarnessActive(bool on) { g_harness = on; }

namespace {
TestListener g_listener{};
}  // namespace

void SetTestListener(const TestListener &listener) { g_listener = listener; }
bool AutomationActive() { return g_listener.automationActive && g_listener.automationActive(); }
void NotifyDialogOpened(Wnd *dialog) {
    if (g_listener.dialogOpened) g_listener.dialogOpened(dialog);
}
void NotifyMessageBoxOpened(const std::string &text, const std::string &caption, UINT flags) {
    if (g_listener.messageBoxOpened) g_listener.messageBoxOpened(text, caption, flags);
}

void GluePump() {
    if (!QApplication::instance()) return;
    PutDrawnOnScreen();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void GlueWaitUntil(uint64_t untilUs) {
    if (!QApplication::instance()) return;
    PutDrawnOnScreen();  // nothing drawn waits for the wake-up
    if (untilUs != plat::kNever) {
        uint64_t now = plat::NowUs();
        if (untilUs <= now) return;
        uint64_t ms = (untilUs - now + 999) / 1000;
        g_waitTimer->start((int)std::min<uint64_t>(ms, 24 * 3600 * 1000ull));
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    g_waitTimer->stop();
}

void GlueWake() {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) return;
    if (QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance(app->thread())) d->wakeUp();
}

}  // namespace ui

LANGID WINAPI SetThreadUILanguage(LANGID lang) {
    ui::SetToolkitLanguage(lang);
    return GetThreadUILanguage();
}

LANGID WINAPI GetThreadUILanguage(void) {
    if (LANGID l = ui::ToolkitLanguage()) return l;
    return ui::ToolkitJapanese() ? MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)
                                 : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
}
