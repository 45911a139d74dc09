// Facts of the desktop: system metrics, colours, parameters, the OEM
// character set; cursors and icons; the module's resources and string
// table; small text and rectangle helpers.
#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QMenuBar>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <strings.h>

#include "platform/ui/core.h"

#ifdef KELDAP_HAVE_QTDBUS
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#endif

namespace ui {

namespace {
// Every resource lookup below reads this pointer and finds nothing while it is null. The module is
// kept by address, not copied, so it must outlive the lookups.
const RESOURCEMODULE *g_resources = nullptr;
// -1 means no override. Zero is a valid character set, so the test is for >= 0, not for non-zero.
int g_oemOverride = -1;
std::map<int, COLORREF> g_colorOverride;
std::optional<NONCLIENTMETRICS> g_ncmOverride;
bool g_screenSaverActive = true;
// The handle last given to SetCursor, kept even while no application object exists.
HCURSOR g_cursor = nullptr;
}  // namespace

void SetPlatformResources(const RESOURCEMODULE *m) { g_resources = m; }

// An override wins; otherwise the first variable that is set and not empty decides alone. With
// LC_ALL empty and LANG=ja_JP.UTF-8 the result is SHIFTJIS_CHARSET; with LC_ALL=C the same LANG is
// never looked at.
int OemCharSet() {
    if (g_oemOverride >= 0) return g_oemOverride;
    for (const char *var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *v = std::getenv(var);
        if (v && *v) return strncmp(v, "ja", 2) == 0 ? SHIFTJIS_CHARSET : OEM_CHARSET;
    }
    return OEM_CHARSET;
}

// The stock fonts are dropped only when the value really changes, so setting the same one again
// costs nothing.
void SetOemCharSetOverride(int cs) {
    if (cs != g_oemOverride) ForgetStockFonts();
    g_oemOverride = cs;
}

// The mask keeps the three colour bytes and drops the top one: 0xFF0000FF is stored as 0x0000FF,
// plain red.
void SetSysColorOverride(int index, COLORREF c) { g_colorOverride[index] = c & 0xFFFFFF; }
// Takes a copy of the whole structure; null removes the override, and the measured metrics show
// again.
void SetNonClientOverride(const NONCLIENTMETRICS *m) {
    if (m) g_ncmOverride = *m;
    else g_ncmOverride.reset();
}

// The character set goes through its setter, not straight to the variable, so fonts made under the
// override are dropped too.
void ResetSystemOverrides() {
    SetOemCharSetOverride(-1);
    g_colorOverride.clear();
    g_ncmOverride.reset();
    g_screenSaverActive = true;
}

// Reports what the program last asked for, not whether the desktop granted it.
bool ScreenSaverInhibited() { return !g_screenSaverActive; }
HCURSOR CurrentCursor() { return g_cursor; }

// An override is looked up first, then the palette of the running application, or a default
// palette when there is none. Several indices share one palette role, so they cannot differ unless
// overridden.
QColor SysColor(int index) {
    auto it = g_colorOverride.find(index);
    if (it != g_colorOverride.end()) return ToQColor(it->second);
    QPalette pal = QApplication::instance() ? QApplication::palette() : QPalette();
    switch (index) {
    case COLOR_WINDOW: return pal.color(QPalette::Base);
    case COLOR_WINDOWTEXT: return pal.color(QPalette::Text);
    case COLOR_BTNFACE: return pal.color(QPalette::Button);
    case COLOR_BTNTEXT: return pal.color(QPalette::ButtonText);
    case COLOR_BTNSHADOW: return pal.color(QPalette::Dark);
    case COLOR_BTNHIGHLIGHT: return pal.color(QPalette::Light);
    case COLOR_3DDKSHADOW: return pal.color(QPalette::Shadow);
    case COLOR_3DLIGHT: return pal.color(QPalette::Midlight);
    case COLOR_HIGHLIGHT: return pal.color(QPalette::Highlight);
    case COLOR_HIGHLIGHTTEXT: return pal.color(QPalette::HighlightedText);
    case COLOR_GRAYTEXT: return pal.color(QPalette::Disabled, QPalette::Text);
    case COLOR_MENU: return pal.color(QPalette::Window);
    case COLOR_MENUTEXT: return pal.color(QPalette::WindowText);
    case COLOR_APPWORKSPACE:
    case COLOR_BACKGROUND: return pal.color(QPalette::Window);
    case COLOR_ACTIVECAPTION:
    case COLOR_INACTIVECAPTION: return pal.color(QPalette::Highlight);
    case COLOR_CAPTIONTEXT:
    case COLOR_INACTIVECAPTIONTEXT: return pal.color(QPalette::HighlightedText);
    case COLOR_WINDOWFRAME:
    case COLOR_ACTIVEBORDER:
    case COLOR_INACTIVEBORDER: return pal.color(QPalette::Mid);
    case COLOR_INFOTEXT: return pal.color(QPalette::ToolTipText);
    case COLOR_INFOBK: return pal.color(QPalette::ToolTipBase);
    case COLOR_SCROLLBAR: return pal.color(QPalette::Mid);
    default: return pal.color(QPalette::Window);
    }
}

// Describes a Qt font in the desktop's terms, for the metrics below.
static LOGFONT LogFontOf(const QFont &f) {
    LOGFONT lf{};
    // A negative lfHeight means the height of the characters, without the cell's internal leading.
    // pixelSize() is -1 for a font sized in points, and the ascent stands in then. A 13 pixel font
    // gives -13.
    lf.lfHeight = -(f.pixelSize() > 0 ? f.pixelSize() : QFontMetrics(f).ascent());
    lf.lfWeight = f.weight();
    lf.lfCharSet = OemCharSet() == SHIFTJIS_CHARSET ? SHIFTJIS_CHARSET : ANSI_CHARSET;
    QByteArray fam = f.family().toUtf8();
    // The structure starts zeroed and at most LF_FACESIZE - 1 bytes are copied, so a long family
    // name is cut but still ends in a zero.
    std::strncpy(lf.lfFaceName, fam.constData(), LF_FACESIZE - 1);
    return lf;
}

// Measures the metrics from the style and the toolkit's fonts, which is why the application must
// exist first. Callers normally want CurrentNonClientMetrics, which keeps the result.
NONCLIENTMETRICS RealNonClientMetrics() {
    EnsureApp(false);
    NONCLIENTMETRICS m{};
    m.cbSize = sizeof m;
    QStyle *st = QApplication::style();
    QFont ui = QApplication::font();
    QFontMetrics fm(ui);
    m.iBorderWidth = 1;
    m.iScrollWidth = st ? st->pixelMetric(QStyle::PM_ScrollBarExtent) : 16;
    m.iScrollHeight = m.iScrollWidth;
    // With a font 17 pixels high this is 21, the small caption 19, and SM_CYCAPTION reports 22.
    m.iCaptionHeight = std::max(18, fm.height() + 4);
    m.iCaptionWidth = m.iCaptionHeight;
    m.iSmCaptionHeight = m.iCaptionHeight - 2;
    m.iSmCaptionWidth = m.iSmCaptionHeight;
    // A menu bar that is never shown, given one entry so that its size hint includes the style's
    // padding around an item. It goes away on return.
    QMenuBar probe;
    probe.addMenu("&File");
    // One less than the bar's height, because GetSystemMetrics adds the 1 back for SM_CYMENU.
    m.iMenuHeight = std::max(fm.height() + 4, probe.sizeHint().height()) - 1;
    m.iMenuWidth = m.iMenuHeight;
    m.lfCaptionFont = LogFontOf(QApplication::font("QMdiSubWindowTitleBar"));
    m.lfSmCaptionFont = m.lfCaptionFont;
    m.lfMenuFont = LogFontOf(QApplication::font("QMenu"));
    m.lfStatusFont = LogFontOf(ui);
    m.lfMessageFont = LogFontOf(QApplication::font("QMessageBox"));
    return m;
}

// Empty until first asked for, and again after ForgetNonClientMetrics; the next call then measures
// anew.
static std::optional<NONCLIENTMETRICS> g_realMetrics;

void ForgetNonClientMetrics() { g_realMetrics.reset(); }

// The override is returned before the cache is touched, so it needs no application object and
// never ends up in the cached values.
NONCLIENTMETRICS CurrentNonClientMetrics() {
    if (g_ncmOverride) return *g_ncmOverride;
    if (!g_realMetrics) g_realMetrics = RealNonClientMetrics();
    return *g_realMetrics;
}

}  // namespace ui

using namespace ui;

// ---------------------------------------------------------------- resources

const RESOURCEMODULE *PlatformResources() { return g_resources; }

// MAKEINTRESOURCE(n) finds the entry named by the number n ("n" or "#n").
static bool NameMatches(const char *have, LPCSTR want, int) {
    if (!want || !have) return false;
    // Here the pointer itself is the number and must not be read as a string.
    if (IS_INTRESOURCE(want)) {
        const char *digits = have[0] == '#' ? have + 1 : have;
        char *end = nullptr;
        long n = std::strtol(digits, &end, 10);
        // The whole name has to be a number: for 101, both "101" and "#101" match, but "101x" does
        // not. The first test rejects a name without digits, which strtol would turn into 0.
        return end != digits && *end == 0 && n == (long)(uintptr_t)want;
    }
    if (want[0] == '#') return have && strcasecmp(have, want + 1) == 0;
    return have && strcasecmp(have, want) == 0;
}

// A linear search in which the first match wins. The result points into the module's own table, so
// the caller must not free it. Dialogs and icons are found the same way.
const MENUDEF *FindMenuResource(LPCSTR name) {
    if (!g_resources) return nullptr;
    for (int i = 0; i < g_resources->menuCount; ++i)
        if (NameMatches(g_resources->menus[i].name, name, i)) return &g_resources->menus[i];
    return nullptr;
}

const DLGTEMPLATEDEF *FindDialogResource(LPCSTR name) {
    if (!g_resources) return nullptr;
    for (int i = 0; i < g_resources->dialogCount; ++i)
        if (NameMatches(g_resources->dialogs[i].name, name, i)) return &g_resources->dialogs[i];
    return nullptr;
}

const ICONDEF *FindIconResource(LPCSTR name) {
    if (!g_resources) return nullptr;
    for (int i = 0; i < g_resources->iconCount; ++i)
        if (NameMatches(g_resources->icons[i].name, name, i)) return &g_resources->icons[i];
    return nullptr;
}

const char *FindStringResource(UINT id) {
    if (!g_resources) return nullptr;
    for (int i = 0; i < g_resources->stringCount; ++i)
        if (g_resources->strings[i].id == id) return g_resources->strings[i].text;
    return nullptr;
}

// Returns the number of bytes copied without the closing zero. An unknown id gives 0 and, when
// there is room, an empty string, so the buffer can be read either way.
int WINAPI LoadString(HINSTANCE, UINT id, LPSTR buffer, int size) {
    const char *s = FindStringResource(id);
    if (!s || !buffer || size <= 0) {
        if (buffer && size > 0) buffer[0] = 0;
        return 0;
    }
    // One byte is kept for the closing zero. A cut inside a UTF-8 character moves back to its
    // start: "aé" is 3 bytes, and with size 3 the cut at 2 falls on the second byte of "é", so
    // only "a" is copied.
    int len = std::min<int>((int)strlen(s), size - 1);
    while (len > 0 && len < (int)strlen(s) && ((unsigned char)s[len] & 0xC0) == 0x80) --len;
    std::memcpy(buffer, s, len);
    buffer[len] = 0;
    return len;
}

// ---------------------------------------------------------------- icons and cursors
// Icons and cursors are small numbers: stock ones are their IDI_/IDC_ ids,
// a module icon is 0x10000 + its index in the module.

namespace ui {
QIcon IconOf(HICON icon) {
    uintptr_t n = (uintptr_t)icon;
    // An index past the module's icons falls through to the stock icons and ends as the default
    // one.
    if (n >= 0x10000 && g_resources && (int)(n - 0x10000) < g_resources->iconCount) {
        const ICONDEF &d = g_resources->icons[n - 0x10000];
        QPixmap pm;
        // The image format is recognised from the data itself. Data that cannot be read leaves the
        // pixmap null, and the icon is then empty.
        pm.loadFromData(d.data, (uint)d.size);
        return QIcon(pm);
    }
    // A stock icon may come from the desktop's icon theme, in any format.
    ShowImagePlugins();
    QStyle *st = QApplication::style();
    if (!st) return QIcon();
    switch (n) {
    case 32513: return st->standardIcon(QStyle::SP_MessageBoxCritical);
    case 32514: return st->standardIcon(QStyle::SP_MessageBoxQuestion);
    case 32515: return st->standardIcon(QStyle::SP_MessageBoxWarning);
    case 32516: return st->standardIcon(QStyle::SP_MessageBoxInformation);
    default: return st->standardIcon(QStyle::SP_ComputerIcon);
    }
}
}  // namespace ui

// Without an instance, a number becomes the stock handle as it is. Otherwise the module is
// searched by number or name, and the handle encodes the position found.
HICON WINAPI LoadIcon(HINSTANCE instance, LPCSTR name) {
    if (!name) return nullptr;
    if (instance == nullptr && IS_INTRESOURCE(name)) return (HICON)(uintptr_t)LOWORD(name);
    // Numbers in this range mean stock icons even when an instance is given, so a module icon with
    // such a number cannot be loaded by it.
    if (IS_INTRESOURCE(name) && (uintptr_t)name >= 32512 && (uintptr_t)name <= 32517) return (HICON)(uintptr_t)name;
    if (!g_resources) return nullptr;
    // The third entry becomes 0x10002. Stock handles fit in 16 bits, so the two kinds cannot
    // collide, and IconOf tells them apart by size.
    for (int i = 0; i < g_resources->iconCount; ++i)
        if (NameMatches(g_resources->icons[i].name, name, i)) return (HICON)(uintptr_t)(0x10000 + i);
    return nullptr;
}

// A handle is only a number, so there is nothing to free.
BOOL WINAPI DestroyIcon(HICON) { return TRUE; }

HCURSOR WINAPI LoadCursor(HINSTANCE, LPCSTR name) {
    if (!name) return nullptr;
    if (IS_INTRESOURCE(name)) return (HCURSOR)(uintptr_t)LOWORD(name);
    return nullptr;
}

namespace ui {
// Cursor and icon handles share numbers with different meanings: 32513 is the text cursor here but
// the critical icon in IconOf. The two must not be mixed.
Qt::CursorShape CursorShapeOf(HCURSOR cursor) {
    switch ((uintptr_t)cursor) {
    case 32513: return Qt::IBeamCursor;
    case 32514: return Qt::WaitCursor;
    case 32515: return Qt::CrossCursor;
    case 32516: return Qt::UpArrowCursor;
    case 32646: return Qt::SizeAllCursor;
    case 32648: return Qt::ForbiddenCursor;
    case 32649: return Qt::PointingHandCursor;
    case 32650: return Qt::BusyCursor;
    default: return Qt::ArrowCursor;
    }
}
}  // namespace ui

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
    HCURSOR old = g_cursor;
    g_cursor = cursor;
    // The handle is already stored, so the next call still returns it as the old cursor. Qt stacks
    // override cursors, hence the loop that empties the stack before a new one is set.
    if (!QApplication::instance()) return old;
    // Any cursor but the arrow is an override for the whole program until replaced.
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    Qt::CursorShape shape = CursorShapeOf(cursor);
    // For the arrow or a null handle no override is left, and each widget shows its own cursor.
    if (cursor && shape != Qt::ArrowCursor) QApplication::setOverrideCursor(shape);
    return old;
}

BOOL WINAPI GetCursorPos(POINT *p) {
    if (!p) return FALSE;
    QPoint q = QCursor::pos();
    *p = POINT{q.x(), q.y()};
    return TRUE;
}

int WINAPI ShowCursor(BOOL show) {
    static int count = 0;
    count += show ? 1 : -1;
    return count;
}

// ---------------------------------------------------------------- metrics, colours, parameters

int WINAPI GetSystemMetrics(int index) {
    EnsureApp(false);
    NONCLIENTMETRICS m = CurrentNonClientMetrics();
    QScreen *s = QGuiApplication::primaryScreen();
    // Stands in when the toolkit reports no screen, so callers still get a usable size.
    QRect g = s ? s->geometry() : QRect(0, 0, 1024, 768);
    QRect a = s ? s->availableGeometry() : g;
    switch (index) {
    case SM_CXSCREEN: return g.width();
    case SM_CYSCREEN: return g.height();
    case SM_CXVSCROLL: return m.iScrollWidth;
    case SM_CYHSCROLL: return m.iScrollHeight;
    case SM_CYVSCROLL: return m.iScrollWidth;
    case SM_CXHSCROLL: return m.iScrollHeight;
    case SM_CYCAPTION: return m.iCaptionHeight + 1;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 3 + m.iBorderWidth;
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return m.iScrollWidth;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return m.iMenuHeight + 1;
    case SM_CXFULLSCREEN: return a.width();
    // The available height less the caption as SM_CYCAPTION reports it: 1040 with a caption height
    // of 21 gives 1018.
    case SM_CYFULLSCREEN: return a.height() - (m.iCaptionHeight + 1);
    case SM_CYKANJIWINDOW: return 0;
    case SM_MOUSEPRESENT: return 1;
    case SM_DEBUG: return 0;
    case SM_SWAPBUTTON: return 0;
    case SM_CXMIN: return 100;
    case SM_CYMIN: return m.iCaptionHeight + 8;
    case SM_CXSIZE:
    case SM_CYSIZE: return m.iCaptionHeight;
    case SM_DBCSENABLED: return OemCharSet() == SHIFTJIS_CHARSET;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    default: return 0;
    }
}

DWORD WINAPI GetSysColor(int index) {
    EnsureApp(false);
    if (index < 0 || index >= COLOR_COUNT) return 0;
    return FromQColor(SysColor(index));
}

namespace {
#ifdef KELDAP_HAVE_QTDBUS
// Non-zero while the desktop holds an inhibition for the program; the value is needed to release
// it.
uint g_inhibitCookie = 0;
#endif
// A best effort: without a session bus or the screen saver service it returns quietly, and the
// caller is not told.
void InhibitScreenSaver(bool inhibit) {
#ifdef KELDAP_HAVE_QTDBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusInterface saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                         bus);
    if (!saver.isValid()) return;
    // The cookie guards against a second inhibition on top of the first. A failed reply leaves it
    // 0, so a later request tries again.
    if (inhibit && !g_inhibitCookie) {
        QDBusReply<uint> r = saver.call("Inhibit", "keldap", "Recording");
        if (r.isValid()) g_inhibitCookie = r.value();
    } else if (!inhibit && g_inhibitCookie) {
        saver.call("UnInhibit", g_inhibitCookie);
        g_inhibitCookie = 0;
    }
#else
    // Built without QtDBus: the desktop's screen saver is left alone.
    (void)inhibit;
#endif
}
}  // namespace

BOOL WINAPI SystemParametersInfo(UINT action, UINT uiParam, LPVOID param, UINT) {
    switch (action) {
    case SPI_GETNONCLIENTMETRICS: {
        auto *out = (NONCLIENTMETRICS *)param;
        if (!out) return FALSE;
        // The caller's cbSize limits the copy, so a program built with a shorter structure is not
        // written past its end. Zero is taken as the full size.
        UINT size = out->cbSize ? std::min<UINT>(out->cbSize, sizeof(NONCLIENTMETRICS)) : sizeof(NONCLIENTMETRICS);
        NONCLIENTMETRICS m = CurrentNonClientMetrics();
        m.cbSize = size;
        std::memcpy(out, &m, size);
        return TRUE;
    }
    case SPI_GETSCREENSAVEACTIVE:
        if (!param) return FALSE;
        *(BOOL *)param = g_screenSaverActive;
        return TRUE;
    case SPI_SETSCREENSAVEACTIVE: {
        bool active = uiParam != 0;
        // The desktop is asked only when the state changes. The sense is reversed: an inactive
        // screen saver means an inhibition.
        if (active != g_screenSaverActive) InhibitScreenSaver(!active);
        g_screenSaverActive = active;
        return TRUE;
    }
    case SPI_GETBEEP:
        if (param) *(BOOL *)param = TRUE;
        return param != nullptr;
    case SPI_GETWORKAREA: {
        if (!param) return FALSE;
        EnsureApp(false);
        QScreen *s = QGuiApplication::primaryScreen();
        // The right and bottom edges below are left + width and top + height, because
        // QRect::right() is the last pixel inside while a RECT's right edge lies just outside.
        QRect a = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
        *(RECT *)param = RECT{a.left(), a.top(), a.left() + a.width(), a.top() + a.height()};
        return TRUE;
    }
    default: return FALSE;
    }
}

BOOL WINAPI MessageBeep(UINT) {
    if (QApplication::instance()) QApplication::beep();
    return TRUE;
}

// ---------------------------------------------------------------- rectangles

BOOL WINAPI SetRect(RECT *r, int l, int t, int rt, int b) {
    if (!r) return FALSE;
    *r = RECT{l, t, rt, b};
    return TRUE;
}
BOOL WINAPI SetRectEmpty(RECT *r) { return SetRect(r, 0, 0, 0, 0); }
BOOL WINAPI OffsetRect(RECT *r, int dx, int dy) {
    if (!r) return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}
// Each side moves, so the width grows by twice dx; negative values shrink the rectangle.
BOOL WINAPI InflateRect(RECT *r, int dx, int dy) {
    if (!r) return FALSE;
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return TRUE;
}
// The left and top edges belong to the rectangle, the right and bottom ones do not, so a point on
// a shared border lies in just one of two neighbours.
BOOL WINAPI PtInRect(const RECT *r, POINT p) {
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
// A null pointer and a rectangle with swapped edges count as empty too.
BOOL WINAPI IsRectEmpty(const RECT *r) { return !r || r->right <= r->left || r->bottom <= r->top; }
BOOL WINAPI IntersectRect(RECT *out, const RECT *a, const RECT *b) {
    if (!out || !a || !b) return FALSE;
    // Worked out in a local first, so out may be the same rectangle as a or b.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    // Rectangles that only touch do not intersect: 0..10 and 10..20 give left = right = 10.
    if (IsRectEmpty(&r)) {
        *out = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *out = r;
    return TRUE;
}
BOOL WINAPI UnionRect(RECT *out, const RECT *a, const RECT *b) {
    if (!out || !a || !b) return FALSE;
    // An empty rectangle adds nothing. Without these cases one at 0,0 would stretch the union to
    // the origin.
    if (IsRectEmpty(a)) {
        *out = *b;
        return !IsRectEmpty(b);
    }
    if (IsRectEmpty(b)) {
        *out = *a;
        return TRUE;
    }
    *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
    return TRUE;
}

// ---------------------------------------------------------------- strings

int WINAPI wsprintf(LPSTR buffer, LPCSTR format, ...) {
    // The desktop's routine writes at most 1024 bytes.
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(buffer, 1024, format, ap);
    va_end(ap);
    // vsnprintf returns the length the full text would have had, so a cut text is reported as the
    // 1023 characters really stored. A negative error result passes through.
    return std::min(n, 1023);
}

// With either pointer null nothing is copied and d comes back as it was; lstrcat does the same.
LPSTR WINAPI lstrcpy(LPSTR d, LPCSTR s) { return d && s ? strcpy(d, s) : d; }
LPSTR WINAPI lstrcat(LPSTR d, LPCSTR s) { return d && s ? strcat(d, s) : d; }
int WINAPI lstrlen(LPCSTR s) { return s ? (int)strlen(s) : 0; }
// Null compares as an empty string, here and in lstrcmpi.
int WINAPI lstrcmp(LPCSTR a, LPCSTR b) { return strcmp(a ? a : "", b ? b : ""); }
int WINAPI lstrcmpi(LPCSTR a, LPCSTR b) { return strcasecmp(a ? a : "", b ? b : ""); }

// Steps over one UTF-8 character by skipping its continuation bytes: from "é" (C3 A9) it moves 2
// bytes. At the end of the string it stays put.
LPSTR WINAPI AnsiNext(LPCSTR s) {
    if (!s || !*s) return (LPSTR)s;
    const unsigned char *p = (const unsigned char *)s + 1;
    while (*p && (*p & 0xC0) == 0x80) ++p;
    return (LPSTR)p;
}

// The mirror of AnsiNext: goes back one byte, then on to the character's first byte, but never
// before start.
LPSTR WINAPI AnsiPrev(LPCSTR start, LPCSTR s) {
    if (!start || !s || s <= start) return (LPSTR)start;
    const unsigned char *p = (const unsigned char *)s - 1;
    while (p > (const unsigned char *)start && (*p & 0xC0) == 0x80) --p;
    return (LPSTR)p;
}
