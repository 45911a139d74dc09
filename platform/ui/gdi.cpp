// Device contexts on the windows' backing images, fonts, brushes and pens,
// text and fills, and the paint cycle (invalid regions, BeginPaint).
//
// Drawing is into a QImage per window (Format_RGB32, one pixel per logical
// pixel).  A device context only schedules a repaint of the widget when it
// is released, so the meter can be drawn from the buffer handlers many
// times a second for the price of a few fills.
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <strings.h>

#include "platform/ui/core.h"
#include "platform/ui/queue.h"

namespace ui {

namespace {

enum class ObjKind { Font, Brush, Pen, Bitmap };

struct GdiObj {
    ObjKind kind;
    bool stock = false;
    LOGFONT lf{};
    QFont font;
    COLORREF color = 0;
    int style = 0;   // brush BS_*, pen PS_*
    int width = 1;
    QImage bitmap;
    int selected = 0;   // how many DCs hold it
    int cell = -1;      // fonts: the fixed-pitch cell width (0: proportional), once measured
    double advance = 0; // fonts: the natural advance of a digit
    int sysColor = -1;  // a system-colour brush follows the palette
    // Fixed-pitch fonts: the printable ASCII glyphs, looked up once, so a line
    // of them is drawn cell by cell without shaping it each time.
    bool glyphsTried = false;
    QRawFont raw;
    std::vector<quint32> asciiGlyphs;
};

struct Dc {
    HWND hwnd = nullptr;
    bool screen = false;
    bool memory = false;
    HBITMAP bitmap = nullptr;
    HGDIOBJ font = nullptr, brush = nullptr, pen = nullptr;
    COLORREF text = RGB(0, 0, 0), bk = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT align = TA_LEFT | TA_TOP;
    POINT cur{0, 0};
    QRect dirty;  // what the drawing since the last flush covered
};

std::map<uintptr_t, GdiObj> g_objs;
std::map<uintptr_t, Dc> g_dcs;
uintptr_t g_nextObj = 0x1000;
uintptr_t g_nextDc = 0x100;
std::map<int, uintptr_t> g_stock;

GdiObj *Obj(HGDIOBJ h) {
    auto it = g_objs.find((uintptr_t)h);
    return it == g_objs.end() ? nullptr : &it->second;
}

Dc *DcOf(HDC h) {
    auto it = g_dcs.find((uintptr_t)h);
    return it == g_dcs.end() ? nullptr : &it->second;
}

HGDIOBJ NewObj(GdiObj o) {
    uintptr_t h = g_nextObj++;
    g_objs.emplace(h, std::move(o));
    return (HGDIOBJ)h;
}

bool IsJapaneseFace(const std::string &face) {
    // A face name outside ASCII (full-width Latin, kana, kanji) is a Japanese font's.
    for (unsigned char c : face)
        if (c >= 0x80) return true;
    static const char *const kNames[] = {"MS Gothic", "MS Mincho", "MS PGothic", "MS UI Gothic", "Osaka"};
    for (const char *n : kNames)
        if (strcasecmp(face.c_str(), n) == 0) return true;
    return false;
}

}  // namespace

// Whether the font's characters all advance by the same width.  The face's
// declared spacing (QFontInfo::fixedPitch) is not enough: some monospace
// faces do not declare it, and the Japanese gothic faces declare none
// although their half-width characters share one cell.
bool MeasuredFixedPitch(const QFont &f) {
    QFontMetricsF fm(f);
    qreal w = fm.horizontalAdvance(QLatin1Char('0'));
    if (w <= 0) return false;
    for (char c : {' ', 'i', 'l', 'm', 'M', 'W', '.', '_', '|', '@'})
        if (std::abs(fm.horizontalAdvance(QLatin1Char(c)) - w) > 0.01) return false;
    return true;
}

namespace {

// The faces the install script provides come first, so the layout is the
// one the program is tested with; the desktop's own choices follow.
const char *const kFixedFaces[] = {"DejaVu Sans Mono"};
const char *const kJapaneseFixedFaces[] = {"IPAGothic"};
const char *const kJapaneseFaces[] = {"IPAPGothic", "IPAGothic"};

// The names that mean the desktop's interface font (and an empty name).
bool IsSystemFace(const std::string &face) {
    static const char *const kNames[] = {"System", "MS Sans Serif", "Helv", "MS Shell Dlg"};
    for (const char *n : kNames)
        if (strcasecmp(face.c_str(), n) == 0) return true;
    return face.empty();
}

QString FirstInstalled(const char *const *names, size_t count, bool needFixed) {
    for (size_t i = 0; i < count; ++i) {
        QString n = QString::fromLatin1(names[i]);
        if (QFontDatabase::hasFamily(n) && (!needFixed || MeasuredFixedPitch(QFont(n)))) return n;
    }
    return QString();
}

// The family of the fixed-pitch font: the project's face, else the desktop's
// fixed font, else any installed family whose advances measure equal.
QString FixedFamily() {
    static QString fixed;
    if (!fixed.isEmpty()) return fixed;
    fixed = FirstInstalled(kFixedFaces, std::size(kFixedFaces), true);
    if (fixed.isEmpty()) {
        QFont desk = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        if (MeasuredFixedPitch(desk)) fixed = QFontInfo(desk).family();
    }
    if (fixed.isEmpty())
        for (const QString &f : QFontDatabase::families(QFontDatabase::Latin))
            if (MeasuredFixedPitch(QFont(f))) {
                fixed = f;
                break;
            }
    if (fixed.isEmpty()) fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    return fixed;
}

// A family with Japanese glyphs: fixed-pitch (its half-width characters in
// one cell) or the proportional interface face.
QString CjkFamily(bool proportional) {
    static QString fixed, prop;
    if (fixed.isEmpty()) {
        fixed = FirstInstalled(kJapaneseFixedFaces, std::size(kJapaneseFixedFaces), true);
        prop = FirstInstalled(kJapaneseFaces, std::size(kJapaneseFaces), false);
        if (fixed.isEmpty() || prop.isEmpty()) {
            QStringList fams = QFontDatabase::families(QFontDatabase::Japanese);
            for (const QString &f : fams) {
                bool isFixed = MeasuredFixedPitch(QFont(f));
                if (isFixed && fixed.isEmpty()) fixed = f;
                if (!isFixed && prop.isEmpty()) prop = f;
            }
            if (fixed.isEmpty() && !fams.isEmpty()) fixed = fams.front();
        }
        if (fixed.isEmpty()) fixed = FixedFamily();
        if (prop.isEmpty()) prop = fixed;
    }
    return proportional ? prop : fixed;
}

// The Japanese face that stands for a desktop font of `px` pixels in the
// Japanese interface.  Its size follows the cell of the Western fixed face at
// that size, which is the same whatever the locale makes of the desktop's
// font names.  A Japanese face's character height is its whole cell (it has
// no internal leading).  The fixed font gets the Western cell height as its
// character height, so its cells are as tall as the Western ones and half as
// wide as its full-width characters.  The interface font is what the window
// layout measures: the Japanese layout takes its line unit from the ascent
// where the Western one takes the cell height, so its ascent is made 7/8 of
// the Western cell (as the Japanese and the Western system fonts of the
// program's platform have 14 and 16 pixels), and the Japanese windows keep
// the shape of the English ones.
QFont JapaneseStandIn(int px, bool interfaceFont) {
    QFont western(FixedFamily());
    western.setPixelSize(std::max(1, px));
    int cell = std::max(1, QFontMetrics(western).height());
    QFont f(CjkFamily(false));
    f.setPixelSize(cell);
    if (interfaceFont) {
        int ascent = (7 * cell + 4) / 8, size = 1;
        f.setPixelSize(size);
        while (size < 3 * cell && QFontMetrics(f).ascent() < ascent) f.setPixelSize(++size);
    }
    return f;
}

// The pixel size whose cell height (ascent + descent) is at most `cell`.
void FitCellHeight(QFont &f, int cell) {
    int px = std::max(1, cell);
    f.setPixelSize(px);
    while (px > 1 && QFontMetrics(f).height() > cell) f.setPixelSize(--px);
}

QFont MakeFont(const LOGFONT &lf) {
    std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    bool fixedPitch = (lf.lfPitchAndFamily & 3) == FIXED_PITCH || (lf.lfPitchAndFamily & 0xF0) == FF_MODERN;
    QFont f;
    if (lf.lfCharSet == SHIFTJIS_CHARSET || IsJapaneseFace(face)) {
        bool prop = face.find("\xEF\xBC\xB0") != std::string::npos || face.find("PGothic") != std::string::npos ||
                    (!fixedPitch && face.empty());
        f = QFont(CjkFamily(prop));
    } else if (fixedPitch || strcasecmp(face.c_str(), "Courier") == 0 || strcasecmp(face.c_str(), "Terminal") == 0 ||
               strcasecmp(face.c_str(), "Fixedsys") == 0 || strcasecmp(face.c_str(), "Courier New") == 0) {
        f = QFont(FixedFamily());
        f.setPixelSize(QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).pixelSize());
    } else if (OemCharSet() == SHIFTJIS_CHARSET && IsSystemFace(face)) {
        // The Japanese system font: a gothic face of half-width and full-width
        // cells, the font the dialog templates' Japanese texts are measured for.
        f = QFont(CjkFamily(false));
    } else {
        f = QApplication::font();
        if (!IsSystemFace(face)) {
            QFont want(QString::fromUtf8(face.c_str()));
            if (QFontInfo(want).family().compare(want.family(), Qt::CaseInsensitive) == 0) f = want;
        }
    }
    if (lf.lfHeight > 0) FitCellHeight(f, lf.lfHeight);
    else if (lf.lfHeight < 0) f.setPixelSize((int)-lf.lfHeight);
    else if (f.pixelSize() <= 0) f.setPixelSize(QFontInfo(f).pixelSize());
    if (lf.lfWeight > 0) f.setWeight(QFont::Weight(std::clamp<int>(lf.lfWeight, 100, 900)));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    return f;
}

QImage *Target(Dc *dc) {
    if (!dc || dc->screen) return nullptr;
    if (dc->memory) {
        GdiObj *b = Obj(dc->bitmap);
        return b ? &b->bitmap : nullptr;
    }
    Wnd *w = Find(dc->hwnd);
    if (!w || w->image.isNull()) return nullptr;
    return &w->image;
}

QColor BrushColor(GdiObj *b) {
    if (b->sysColor >= 0) return SysColor(b->sysColor);
    return ToQColor(b->color);
}

// A brush handle may be a system colour index + 1, as classes and FillRect allow.
bool BrushOf(HBRUSH h, QColor *out) {
    uintptr_t n = (uintptr_t)h;
    if (n >= 1 && n <= COLOR_COUNT) {
        *out = SysColor((int)n - 1);
        return true;
    }
    GdiObj *b = Obj(h);
    if (!b || b->kind != ObjKind::Brush || b->style == BS_NULL) return false;
    *out = BrushColor(b);
    return true;
}

QString Decode(LPCSTR text, int count) {
    if (!text) return QString();
    if (count < 0) count = (int)strlen(text);
    // Draw only whole characters: a count that cuts one ends before it.
    int n = count;
    int i = 0;
    while (i < n) {
        unsigned char c = (unsigned char)text[i];
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + len > n) break;
        i += len;
    }
    return QString::fromUtf8(text, i);
}

// Only what was drawn goes to the screen again: a meter bar must not
// repaint the buttons over the rest of the window.
void Touch(Dc *dc, const QRect &r) { dc->dirty |= r.normalized(); }

void Flush(Dc *dc) {
    if (dc->dirty.isEmpty()) return;
    QRect r = dc->dirty;
    dc->dirty = QRect();
    if (Wnd *w = Find(dc->hwnd))
        if (w->widget) w->widget->update(r);
}

}  // namespace

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF FromQColor(const QColor &c) { return RGB(c.red(), c.green(), c.blue()); }

HFONT StockFont(int which) { return (HFONT)GetStockObject(which); }

QFont FontOf(HFONT h) {
    GdiObj *o = Obj(h);
    if (o && o->kind == ObjKind::Font) return o->font;
    GdiObj *sys = Obj(GetStockObject(SYSTEM_FONT));
    return sys ? sys->font : QApplication::font();
}

void ResizeImage(Wnd *w, int cx, int cy) {
    cx = std::max(cx, 0);
    cy = std::max(cy, 0);
    QImage img(std::max(cx, 1), std::max(cy, 1), QImage::Format_RGB32);
    QColor bg = SysColor(COLOR_WINDOW);
    if (w->cls && w->cls->wc.hbrBackground) BrushOf(w->cls->wc.hbrBackground, &bg);
    img.fill(bg);
    if (!w->image.isNull()) {
        QPainter p(&img);
        p.drawImage(0, 0, w->image);
    }
    w->image = img;
}

void InvalidateAll(Wnd *w, bool erase) {
    w->invalid = true;
    w->erase = w->erase || erase;
    int cx = w->widget ? w->widget->width() : 0, cy = w->widget ? w->widget->height() : 0;
    w->invalidRect = RECT{0, 0, cx, cy};
}

void RecordText(Wnd *w, int x, int y, const std::string &text) {
    std::string &line = w->lines[{y, x}];
    if (line == text) return;
    line = text;
    NoteTextDrawn(w);
}

bool PaintPending() {
    MSG m;
    return PaintTake(&m, nullptr);
}

bool PaintTake(MSG *msg, HWND hwnd) {
    for (Wnd *w : AllWindows()) {
        if (!w->invalid || (w->kind != Kind::Custom && w->kind != Kind::Dialog)) continue;
        if (hwnd && w->h != hwnd && !IsChild(hwnd, w->h)) continue;
        if (!IsWindowVisible(w->h)) continue;
        *msg = MSG{};
        msg->hwnd = w->h;
        msg->message = WM_PAINT;
        msg->time = GetTickCount();
        return true;
    }
    return false;
}

}  // namespace ui

using namespace ui;

// ---------------------------------------------------------------- objects

HGDIOBJ WINAPI GetStockObject(int which) {
    auto it = g_stock.find(which);
    if (it != g_stock.end()) return (HGDIOBJ)it->second;
    EnsureApp(false);
    GdiObj o;
    o.stock = true;
    switch (which) {
    case WHITE_BRUSH: o.kind = ObjKind::Brush; o.color = RGB(255, 255, 255); break;
    case LTGRAY_BRUSH: o.kind = ObjKind::Brush; o.color = RGB(192, 192, 192); break;
    case GRAY_BRUSH: o.kind = ObjKind::Brush; o.color = RGB(128, 128, 128); break;
    case DKGRAY_BRUSH: o.kind = ObjKind::Brush; o.color = RGB(64, 64, 64); break;
    case BLACK_BRUSH: o.kind = ObjKind::Brush; o.color = RGB(0, 0, 0); break;
    case NULL_BRUSH: o.kind = ObjKind::Brush; o.style = BS_NULL; break;
    case WHITE_PEN: o.kind = ObjKind::Pen; o.color = RGB(255, 255, 255); break;
    case BLACK_PEN: o.kind = ObjKind::Pen; o.color = RGB(0, 0, 0); break;
    case NULL_PEN: o.kind = ObjKind::Pen; o.style = PS_NULL; break;
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT: {
        o.kind = ObjKind::Font;
        bool japanese = which == OEM_FIXED_FONT && OemCharSet() == SHIFTJIS_CHARSET;
        // The desktop's fixed font sets the size; the family is one whose cells measure equal.
        QFont fixed(FixedFamily());
        fixed.setPixelSize(QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).pixelSize());
        o.font = japanese ? JapaneseStandIn(fixed.pixelSize(), false) : fixed;
        o.lf.lfCharSet = which == OEM_FIXED_FONT ? (BYTE)OemCharSet() : ANSI_CHARSET;
        o.lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        break;
    }
    case SYSTEM_FONT:
    case ANSI_VAR_FONT:
    case DEVICE_DEFAULT_FONT:
    case DEFAULT_GUI_FONT:
        o.kind = ObjKind::Font;
        o.font = QApplication::font();
        o.lf.lfCharSet = OemCharSet() == SHIFTJIS_CHARSET ? SHIFTJIS_CHARSET : ANSI_CHARSET;
        if (OemCharSet() == SHIFTJIS_CHARSET) o.font = JapaneseStandIn(QFontInfo(o.font).pixelSize(), true);
        break;
    default: return nullptr;
    }
    if (o.kind == ObjKind::Font) {
        if (o.font.pixelSize() <= 0) o.font.setPixelSize(QFontInfo(o.font).pixelSize());
        QByteArray fam = QFontInfo(o.font).family().toUtf8();
        std::strncpy(o.lf.lfFaceName, fam.constData(), LF_FACESIZE - 1);
        o.lf.lfHeight = QFontMetrics(o.font).height();
        o.lf.lfWeight = FW_NORMAL;
    }
    HGDIOBJ h = NewObj(o);
    g_stock[which] = (uintptr_t)h;
    return h;
}

// The stock fonts follow the OEM character set: forget them when it changes.
namespace ui {
void ForgetStockFonts() {
    for (int which : {OEM_FIXED_FONT, ANSI_FIXED_FONT, SYSTEM_FIXED_FONT, SYSTEM_FONT, ANSI_VAR_FONT,
                      DEVICE_DEFAULT_FONT, DEFAULT_GUI_FONT}) {
        auto it = g_stock.find(which);
        if (it == g_stock.end()) continue;
        // The old handle stays valid (a DC may hold it); only new lookups change.
        g_objs[it->second].stock = true;
        g_stock.erase(it);
    }
}
}  // namespace ui

HFONT WINAPI CreateFontIndirect(const LOGFONT *lf) {
    if (!lf) return nullptr;
    EnsureApp(false);
    GdiObj o;
    o.kind = ObjKind::Font;
    o.lf = *lf;
    o.font = MakeFont(*lf);
    return (HFONT)NewObj(o);
}

HFONT WINAPI CreateFont(int height, int width, int esc, int orient, int weight, DWORD italic, DWORD underline,
                        DWORD strike, DWORD charSet, DWORD outPrec, DWORD clipPrec, DWORD quality, DWORD pitch,
                        LPCSTR face) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = esc;
    lf.lfOrientation = orient;
    lf.lfWeight = weight;
    lf.lfItalic = (BYTE)italic;
    lf.lfUnderline = (BYTE)underline;
    lf.lfStrikeOut = (BYTE)strike;
    lf.lfCharSet = (BYTE)charSet;
    lf.lfOutPrecision = (BYTE)outPrec;
    lf.lfClipPrecision = (BYTE)clipPrec;
    lf.lfQuality = (BYTE)quality;
    lf.lfPitchAndFamily = (BYTE)pitch;
    if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    GdiObj o;
    o.kind = ObjKind::Brush;
    o.color = color & 0xFFFFFF;
    return (HBRUSH)NewObj(o);
}

HBRUSH WINAPI GetSysColorBrush(int index) {
    static std::map<int, HBRUSH> brushes;
    if (index < 0 || index >= COLOR_COUNT) return nullptr;
    auto it = brushes.find(index);
    if (it != brushes.end() && Obj(it->second)) return it->second;
    GdiObj o;
    o.kind = ObjKind::Brush;
    o.stock = true;
    o.sysColor = index;
    HBRUSH h = (HBRUSH)NewObj(o);
    brushes[index] = h;
    return h;
}

HPEN WINAPI CreatePen(int style, int width, COLORREF color) {
    GdiObj o;
    o.kind = ObjKind::Pen;
    o.style = style;
    o.width = std::max(1, width);
    o.color = color & 0xFFFFFF;
    return (HPEN)NewObj(o);
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC, int cx, int cy) {
    if (cx <= 0 || cy <= 0) return nullptr;
    GdiObj o;
    o.kind = ObjKind::Bitmap;
    o.bitmap = QImage(cx, cy, QImage::Format_RGB32);
    o.bitmap.fill(Qt::black);
    return (HBITMAP)NewObj(o);
}

HGDIOBJ WINAPI SelectObject(HDC h, HGDIOBJ obj) {
    Dc *dc = DcOf(h);
    GdiObj *o = Obj(obj);
    if (!dc || !o) return nullptr;
    HGDIOBJ *slot = nullptr;
    switch (o->kind) {
    case ObjKind::Font: slot = &dc->font; break;
    case ObjKind::Brush: slot = &dc->brush; break;
    case ObjKind::Pen: slot = &dc->pen; break;
    case ObjKind::Bitmap:
        if (!dc->memory) return nullptr;
        slot = (HGDIOBJ *)&dc->bitmap;
        break;
    }
    HGDIOBJ old = *slot;
    if (GdiObj *prev = Obj(old)) prev->selected--;
    *slot = obj;
    o->selected++;
    return old;
}

BOOL WINAPI DeleteObject(HGDIOBJ obj) {
    GdiObj *o = Obj(obj);
    if (!o) return FALSE;
    if (o->stock) return TRUE;   // stock objects are never deleted (and it is not an error)
    if (o->selected > 0) return FALSE;
    g_objs.erase((uintptr_t)obj);
    return TRUE;
}

int WINAPI GetObject(HGDIOBJ obj, int size, LPVOID buffer) {
    GdiObj *o = Obj(obj);
    if (!o) return 0;
    switch (o->kind) {
    case ObjKind::Font: {
        if (!buffer) return sizeof(LOGFONT);
        int n = std::min<int>(size, sizeof(LOGFONT));
        std::memcpy(buffer, &o->lf, n);
        return n;
    }
    case ObjKind::Brush: {
        LOGBRUSH lb{(UINT)o->style, o->sysColor >= 0 ? FromQColor(SysColor(o->sysColor)) : o->color, 0};
        if (!buffer) return sizeof lb;
        int n = std::min<int>(size, sizeof lb);
        std::memcpy(buffer, &lb, n);
        return n;
    }
    case ObjKind::Pen: {
        LOGPEN lp{(UINT)o->style, POINT{o->width, 0}, o->color};
        if (!buffer) return sizeof lp;
        int n = std::min<int>(size, sizeof lp);
        std::memcpy(buffer, &lp, n);
        return n;
    }
    default: return 0;
    }
}

// ---------------------------------------------------------------- device contexts

static HDC NewDc(HWND hwnd, bool screen, bool memory) {
    Dc dc;
    dc.hwnd = hwnd;
    dc.screen = screen;
    dc.memory = memory;
    uintptr_t h = g_nextDc++;
    g_dcs.emplace(h, dc);
    HDC hdc = (HDC)h;
    Dc *d = DcOf(hdc);
    d->font = GetStockObject(SYSTEM_FONT);
    d->brush = GetStockObject(WHITE_BRUSH);
    d->pen = GetStockObject(BLACK_PEN);
    for (HGDIOBJ o : {d->font, d->brush, d->pen})
        if (GdiObj *g = Obj(o)) g->selected++;
    if (memory) {
        d->bitmap = CreateCompatibleBitmap(nullptr, 1, 1);
        Obj(d->bitmap)->selected++;
        Obj(d->bitmap)->stock = false;
    }
    if (Wnd *w = Find(hwnd)) {
        if (w->font) SelectObject(hdc, w->font);
    }
    return hdc;
}

static void FreeDc(HDC h) {
    Dc *dc = DcOf(h);
    if (!dc) return;
    Flush(dc);
    for (HGDIOBJ o : {dc->font, dc->brush, dc->pen, (HGDIOBJ)dc->bitmap})
        if (GdiObj *g = Obj(o)) g->selected--;
    if (dc->memory && dc->bitmap) {
        GdiObj *b = Obj(dc->bitmap);
        if (b && b->selected <= 0 && b->bitmap.width() == 1 && b->bitmap.height() == 1) DeleteObject(dc->bitmap);
    }
    g_dcs.erase((uintptr_t)h);
}

HDC WINAPI GetDC(HWND hwnd) {
    EnsureApp(false);
    if (!hwnd) return NewDc(nullptr, true, false);
    if (!Find(hwnd)) return nullptr;
    return NewDc(hwnd, false, false);
}

HDC WINAPI GetWindowDC(HWND hwnd) { return GetDC(hwnd); }

int WINAPI ReleaseDC(HWND, HDC h) {
    if (!DcOf(h)) return 0;
    FreeDc(h);
    return 1;
}

HDC WINAPI CreateCompatibleDC(HDC) {
    EnsureApp(false);
    return NewDc(nullptr, false, true);
}

BOOL WINAPI DeleteDC(HDC h) {
    if (!DcOf(h)) return FALSE;
    FreeDc(h);
    return TRUE;
}

HDC WINAPI BeginPaint(HWND hwnd, PAINTSTRUCT *ps) {
    Wnd *w = Find(hwnd);
    if (!w || !ps) return nullptr;
    std::memset(ps, 0, sizeof *ps);
    HDC dc = GetDC(hwnd);
    ps->hdc = dc;
    ps->rcPaint = w->invalid ? w->invalidRect : RECT{0, 0, 0, 0};
    bool erase = w->erase;
    w->invalid = false;
    w->erase = false;
    if (erase) ps->fErase = !SendMessage(hwnd, WM_ERASEBKGND, (WPARAM)dc, 0);
    return dc;
}

BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT *ps) {
    if (!ps) return FALSE;
    ReleaseDC(hwnd, ps->hdc);
    return TRUE;
}

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT *r, BOOL erase) {
    if (!hwnd) {
        for (Wnd *w : AllWindows()) InvalidateRect(w->h, nullptr, erase);
        return TRUE;
    }
    Wnd *w = Find(hwnd);
    if (!w) return FALSE;
    if (w->kind != Kind::Custom && w->kind != Kind::Dialog) {
        if (w->widget) w->widget->update();
        return TRUE;
    }
    RECT add = r ? *r : RECT{0, 0, w->widget ? w->widget->width() : 0, w->widget ? w->widget->height() : 0};
    if (w->invalid) UnionRect(&w->invalidRect, &w->invalidRect, &add);
    else w->invalidRect = add;
    w->invalid = true;
    w->erase = w->erase || erase;
    return TRUE;
}

BOOL WINAPI ValidateRect(HWND hwnd, const RECT *) {
    Wnd *w = Find(hwnd);
    if (!w) return FALSE;
    w->invalid = false;
    w->erase = false;
    return TRUE;
}

BOOL WINAPI UpdateWindow(HWND hwnd) {
    Wnd *w = Find(hwnd);
    if (!w) return FALSE;
    if (w->invalid && IsWindowVisible(hwnd) && (w->kind == Kind::Custom || w->kind == Kind::Dialog))
        SendMessage(hwnd, WM_PAINT, 0, 0);
    for (Wnd *c : Children(hwnd)) UpdateWindow(c->h);
    return TRUE;
}

BOOL WINAPI RedrawWindow(HWND hwnd, const RECT *r, HRGN, UINT flags) {
    Wnd *w = Find(hwnd);
    if (!w) return FALSE;
    if (flags & RDW_INVALIDATE) {
        InvalidateRect(hwnd, r, (flags & RDW_ERASE) != 0);
        if (flags & RDW_ALLCHILDREN)
            for (Wnd *c : Children(hwnd)) RedrawWindow(c->h, nullptr, nullptr, flags & ~RDW_UPDATENOW);
    }
    if (flags & RDW_VALIDATE) ValidateRect(hwnd, r);
    if (flags & RDW_FRAME) {
        if (w->topLevel) {
            RebuildMenuBar(w);
            if (w->frame) w->frame->update();
        } else if (w->widget) {
            w->widget->update();
        }
    }
    if (flags & RDW_UPDATENOW) UpdateWindow(hwnd);
    return TRUE;
}

// ---------------------------------------------------------------- attributes

namespace {
// Sets one colour of a device context and returns the one it replaces.
COLORREF SwapColour(HDC h, COLORREF Dc::*colour, COLORREF c) {
    Dc *dc = DcOf(h);
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->*colour;
    dc->*colour = c & 0xFFFFFF;
    return old;
}
}  // namespace

COLORREF WINAPI SetTextColor(HDC h, COLORREF c) { return SwapColour(h, &Dc::text, c); }
COLORREF WINAPI GetTextColor(HDC h) {
    Dc *dc = DcOf(h);
    return dc ? dc->text : CLR_INVALID;
}
COLORREF WINAPI SetBkColor(HDC h, COLORREF c) { return SwapColour(h, &Dc::bk, c); }
COLORREF WINAPI GetBkColor(HDC h) {
    Dc *dc = DcOf(h);
    return dc ? dc->bk : CLR_INVALID;
}
int WINAPI SetBkMode(HDC h, int mode) {
    Dc *dc = DcOf(h);
    if (!dc || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
    int old = dc->bkMode;
    dc->bkMode = mode;
    return old;
}
int WINAPI GetBkMode(HDC h) {
    Dc *dc = DcOf(h);
    return dc ? dc->bkMode : 0;
}
UINT WINAPI SetTextAlign(HDC h, UINT a) {
    Dc *dc = DcOf(h);
    if (!dc) return (UINT)-1;
    UINT old = dc->align;
    dc->align = a;
    return old;
}
UINT WINAPI GetTextAlign(HDC h) {
    Dc *dc = DcOf(h);
    return dc ? dc->align : (UINT)-1;
}

// ---------------------------------------------------------------- text

static QFont DcFont(Dc *dc) { return FontOf((HFONT)dc->font); }

// A fixed-pitch font draws in whole-pixel cells, as a device font does: a
// character takes one cell (two for a wide one), so a text of n characters
// is exactly n cells wide and columns line up with tmAveCharWidth.
static int CellWidth(const QFont &f) {
    if (!MeasuredFixedPitch(f)) return 0;
    return std::max(1, qRound(QFontMetricsF(f).horizontalAdvance(QLatin1Char('0'))));
}

struct Piece {
    QString text;
    int x;   // offset from the start
};

// The characters of s with their cell offsets; returns the total width.
static int Cells(const QFont &f, int cell, const QString &s, std::vector<Piece> *out) {
    QFontMetrics fm(f);
    int x = 0;
    for (int i = 0; i < s.size(); ++i) {
        QString ch = s.mid(i, s[i].isHighSurrogate() && i + 1 < s.size() ? 2 : 1);
        if (ch.size() == 2) ++i;
        int n = fm.horizontalAdvance(ch) > cell * 3 / 2 ? 2 : 1;
        if (out) out->push_back(Piece{ch, x});
        x += n * cell;
    }
    return x;
}

// The selected font's cell, measured once per font object (TextOut runs
// many times a second for the meter and the status lines).
static int CellOf(Dc *dc, double *advance) {
    GdiObj *o = Obj(dc->font);
    if (o && o->kind == ObjKind::Font) {
        if (o->cell < 0) {
            o->cell = CellWidth(o->font);
            o->advance = QFontMetricsF(o->font).horizontalAdvance(QLatin1Char('0'));
        }
        if (advance) *advance = o->advance;
        return o->cell;
    }
    QFont f = DcFont(dc);
    if (advance) *advance = QFontMetricsF(f).horizontalAdvance(QLatin1Char('0'));
    return CellWidth(f);
}

static bool AllAscii(const QString &s) {
    for (QChar c : s)
        if (c.unicode() >= 0x80) return false;
    return true;
}

// The DC's font with its ASCII glyphs, or nullptr where it has none of its
// own for some of them (drawn the ordinary way then, with fallback fonts).
static GdiObj *AsciiGlyphs(Dc *dc) {
    GdiObj *o = Obj(dc->font);
    if (!o || o->kind != ObjKind::Font) return nullptr;
    if (!o->glyphsTried) {
        o->glyphsTried = true;
        if (o->font.underline() || o->font.strikeOut()) return nullptr;
        QRawFont raw = QRawFont::fromFont(o->font);
        QString printable;
        for (char16_t c = 0x20; c < 0x7F; ++c) printable += QChar(c);
        QList<quint32> idx = raw.isValid() ? raw.glyphIndexesForString(printable) : QList<quint32>();
        if (idx.size() == printable.size() && std::find(idx.begin(), idx.end(), 0u) == idx.end()) {
            o->raw = raw;
            o->asciiGlyphs.assign(idx.begin(), idx.end());
        }
    }
    return o->asciiGlyphs.empty() ? nullptr : o;
}

static bool Printable(const QString &s) {
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() >= 0x7F) return false;
    return true;
}



BOOL WINAPI GetTextMetrics(HDC h, TEXTMETRIC *tm) {
    Dc *dc = DcOf(h);
    if (!dc || !tm) return FALSE;
    GdiObj *o = Obj(dc->font);
    QFont f = DcFont(dc);
    QFontMetrics fm(f);
    std::memset(tm, 0, sizeof *tm);
    tm->tmHeight = fm.height();
    tm->tmAscent = fm.ascent();
    tm->tmDescent = fm.descent();
    int px = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    tm->tmInternalLeading = std::max(0, fm.height() - px);
    tm->tmExternalLeading = std::max(0, fm.leading());
    int cell = CellWidth(f);
    tm->tmAveCharWidth = cell ? cell : fm.averageCharWidth();
    // In a font of fixed cells the widest character is a double-width one (two cells).  It is
    // not measured: that would load a CJK fallback font (megabytes) into every program that
    // asks for its font's metrics, whatever its language.
    tm->tmMaxCharWidth = cell ? 2 * cell : fm.maxWidth();
    tm->tmWeight = f.weight();
    tm->tmDigitizedAspectX = 96;
    tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = '?';
    tm->tmBreakChar = ' ';
    tm->tmItalic = f.italic();
    tm->tmUnderlined = f.underline();
    tm->tmStruckOut = f.strikeOut();
    bool fixed = cell != 0;
    tm->tmPitchAndFamily = (BYTE)((fixed ? 0 : TMPF_FIXED_PITCH) | TMPF_TRUETYPE | (fixed ? FF_MODERN : FF_SWISS));
    tm->tmCharSet = o ? o->lf.lfCharSet : ANSI_CHARSET;
    return TRUE;
}

int WINAPI GetTextFace(HDC h, int size, LPSTR face) {
    Dc *dc = DcOf(h);
    if (!dc) return 0;
    QByteArray fam = QFontInfo(DcFont(dc)).family().toUtf8();
    if (!face) return (int)fam.size() + 1;
    if (size <= 0) return 0;
    int n = std::min<int>((int)fam.size(), size - 1);
    std::memcpy(face, fam.constData(), n);
    face[n] = 0;
    return n;
}

BOOL WINAPI GetTextExtentPoint(HDC h, LPCSTR text, int count, SIZE *sz) {
    Dc *dc = DcOf(h);
    if (!dc || !sz) return FALSE;
    QFont f = DcFont(dc);
    QString s = Decode(text, count);
    int cell = CellOf(dc, nullptr);
    sz->cx = cell ? (AllAscii(s) ? cell * (int)s.size() : Cells(f, cell, s, nullptr)) : QFontMetrics(f).horizontalAdvance(s);
    sz->cy = QFontMetrics(f).height();
    return TRUE;
}

BOOL WINAPI GetTextExtentPoint32(HDC h, LPCSTR text, int count, SIZE *sz) { return GetTextExtentPoint(h, text, count, sz); }

DWORD WINAPI GetTextExtent(HDC h, LPCSTR text, int count) {
    SIZE sz{0, 0};
    GetTextExtentPoint(h, text, count, &sz);
    return (DWORD)MAKELONG(sz.cx, sz.cy);
}

BOOL WINAPI TextOut(HDC h, int x, int y, LPCSTR text, int count) {
    Dc *dc = DcOf(h);
    if (!dc || !text) return FALSE;
    QString s = Decode(text, count);
    if (dc->align & TA_UPDATECP) {
        x = dc->cur.x;
        y = dc->cur.y;
    }
    QFont f = DcFont(dc);
    QFontMetrics fm(f);
    double advance = 0;
    int cell = CellOf(dc, &advance);
    bool ascii = cell && AllAscii(s);
    std::vector<Piece> pieces;
    int width = !cell ? fm.horizontalAdvance(s) : ascii ? cell * (int)s.size() : Cells(f, cell, s, &pieces);
    int left = x;
    if ((dc->align & TA_CENTER) == TA_CENTER) left = x - width / 2;
    else if (dc->align & TA_RIGHT) left = x - width;
    int top = y;
    if ((dc->align & TA_BASELINE) == TA_BASELINE) top = y - fm.ascent();
    else if (dc->align & TA_BOTTOM) top = y - fm.height();
    if (dc->align & TA_UPDATECP) dc->cur.x = left + width;
    if (Wnd *w = Find(dc->hwnd)) RecordText(w, x, y, s.toStdString());
    QImage *img = Target(dc);
    if (!img) return TRUE;
    QPainter p(img);
    if (dc->bkMode == OPAQUE) {
        // Opaque text stays inside the box it fills, so the next text of the
        // same width over it covers every pixel of this one.
        QRect box(left, top, width, fm.height());
        p.fillRect(box, ToQColor(dc->bk));
        p.setClipRect(box);
    }
    p.setPen(ToQColor(dc->text));
    GdiObj *glyphs = ascii && Printable(s) ? AsciiGlyphs(dc) : nullptr;
    if (!glyphs) p.setFont(f);
    if (glyphs) {
        // One glyph per cell, as looked up once for the font.
        QList<quint32> idx;
        QList<QPointF> at;
        idx.reserve(s.size());
        at.reserve(s.size());
        for (int i = 0; i < s.size(); ++i) {
            idx.append(glyphs->asciiGlyphs[s[i].unicode() - 0x20]);
            at.append(QPointF(left + i * cell, top + fm.ascent()));
        }
        QGlyphRun run;
        run.setRawFont(glyphs->raw);
        run.setGlyphIndexes(idx);
        run.setPositions(at);
        p.drawGlyphRun(QPointF(0, 0), run);
    } else if (ascii) {
        // Spacing the glyphs to whole cells draws the line in one call.
        QFont spaced = f;
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, cell - advance);
        p.setFont(spaced);
        p.drawText(left, top + fm.ascent(), s);
    } else if (cell) {
        for (const Piece &pc : pieces) p.drawText(left + pc.x, top + fm.ascent(), pc.text);
    } else {
        p.drawText(left, top + fm.ascent(), s);
    }
    // A glyph may reach a little past its cell (italics, overhangs).
    int slack = fm.height() / 2 + 2;
    Touch(dc, QRect(left - slack, top, width + 2 * slack, fm.height()));
    return TRUE;
}

int WINAPI DrawText(HDC h, LPCSTR text, int count, RECT *r, UINT fmt) {
    Dc *dc = DcOf(h);
    if (!dc || !text || !r) return 0;
    QString s = Decode(text, count);
    int flags = 0;
    flags |= (fmt & DT_CENTER) ? Qt::AlignHCenter : (fmt & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    if (fmt & DT_SINGLELINE) flags |= (fmt & DT_VCENTER) ? Qt::AlignVCenter : (fmt & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    else flags |= Qt::AlignTop;
    if (fmt & DT_WORDBREAK) flags |= Qt::TextWordWrap;
    if (fmt & DT_SINGLELINE) flags |= Qt::TextSingleLine;
    if (fmt & DT_EXPANDTABS) flags |= Qt::TextExpandTabs;
    if (!(fmt & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
    QFont f = DcFont(dc);
    QFontMetrics fm(f);
    QRect rect(r->left, r->top, r->right - r->left, r->bottom - r->top);
    QRect bound = fm.boundingRect(rect, flags, s);
    if (fmt & DT_CALCRECT) {
        r->right = r->left + bound.width();
        r->bottom = r->top + bound.height();
        return bound.height();
    }
    QImage *img = Target(dc);
    if (img) {
        QPainter p(img);
        p.setFont(f);
        if (!(fmt & DT_NOCLIP)) p.setClipRect(rect);
        if (dc->bkMode == OPAQUE) p.fillRect(bound.intersected(rect), ToQColor(dc->bk));
        p.setPen(ToQColor(dc->text));
        p.drawText(rect, flags, s);
        Touch(dc, (fmt & DT_NOCLIP) ? bound.adjusted(-fm.height(), 0, fm.height(), 0).united(rect) : rect);
    }
    if (Wnd *w = Find(dc->hwnd)) RecordText(w, r->left, r->top, s.toStdString());
    return bound.height();
}

// ---------------------------------------------------------------- fills and lines

static QRect Normalized(int x, int y, int cx, int cy) {
    if (cx < 0) {
        x += cx;
        cx = -cx;
    }
    if (cy < 0) {
        y += cy;
        cy = -cy;
    }
    return QRect(x, y, cx, cy);
}

// A solid fill straight into the pixels: the meter draws its bars as many
// small fills, each of which would otherwise set up a painter.
static void FillPixels(QImage *img, const QRect &r, QRgb c) {
    const QRect in = r & img->rect();
    for (int y = in.top(); y <= in.bottom(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(img->scanLine(y));
        std::fill(row + in.left(), row + in.left() + in.width(), c);
    }
}

static bool RopFill(Dc *dc, const QRect &r, DWORD rop) {
    QImage *img = Target(dc);
    if (!img) return dc != nullptr;
    if (img->format() == QImage::Format_RGB32 && (rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY)) {
        QColor c = rop == BLACKNESS ? QColor(Qt::black) : QColor(Qt::white);
        if (rop == PATCOPY && !BrushOf((HBRUSH)dc->brush, &c)) return true;
        FillPixels(img, r, c.rgb());
        Touch(dc, r);
        return true;
    }
    QPainter p(img);
    switch (rop) {
    case BLACKNESS: p.fillRect(r, Qt::black); break;
    case WHITENESS: p.fillRect(r, Qt::white); break;
    case DSTINVERT:
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
        p.fillRect(r, Qt::white);
        break;
    case PATCOPY:
    case PATINVERT: {
        QColor c;
        if (!BrushOf((HBRUSH)dc->brush, &c)) return true;
        if (rop == PATINVERT) p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(r, c);
        break;
    }
    default: return false;
    }
    Touch(dc, r);
    return true;
}

BOOL WINAPI PatBlt(HDC h, int x, int y, int cx, int cy, DWORD rop) {
    Dc *dc = DcOf(h);
    if (!dc) return FALSE;
    return RopFill(dc, Normalized(x, y, cx, cy), rop) ? TRUE : FALSE;
}

BOOL WINAPI BitBlt(HDC dest, int x, int y, int cx, int cy, HDC src, int sx, int sy, DWORD rop) {
    Dc *d = DcOf(dest);
    if (!d) return FALSE;
    QRect r = Normalized(x, y, cx, cy);
    if (rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT || rop == PATCOPY || rop == PATINVERT)
        return RopFill(d, r, rop) ? TRUE : FALSE;
    Dc *s = DcOf(src);
    if (!s) return FALSE;
    QImage *si = Target(s);
    QImage *di = Target(d);
    if (!si || !di) return TRUE;
    QImage piece = si->copy(sx, sy, r.width(), r.height());
    QPainter p(di);
    switch (rop) {
    case SRCCOPY: break;
    case SRCINVERT: p.setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    case SRCAND: p.setCompositionMode(QPainter::RasterOp_SourceAndDestination); break;
    case SRCPAINT: p.setCompositionMode(QPainter::RasterOp_SourceOrDestination); break;
    case NOTSRCCOPY: p.setCompositionMode(QPainter::RasterOp_NotSource); break;
    default: return FALSE;
    }
    p.drawImage(r.topLeft(), piece);
    Touch(d, r);
    return TRUE;
}

int WINAPI FillRect(HDC h, const RECT *rc, HBRUSH brush) {
    Dc *dc = DcOf(h);
    if (!dc || !rc) return 0;
    QColor c;
    if (!BrushOf(brush, &c)) return 0;
    QImage *img = Target(dc);
    if (img) {
        QPainter p(img);
        QRect r(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top);
        p.fillRect(r, c);
        Touch(dc, r);
    }
    return 1;
}

int WINAPI FrameRect(HDC h, const RECT *rc, HBRUSH brush) {
    Dc *dc = DcOf(h);
    if (!dc || !rc) return 0;
    QColor c;
    if (!BrushOf(brush, &c)) return 0;
    QImage *img = Target(dc);
    if (img) {
        QPainter p(img);
        int w = rc->right - rc->left, ht = rc->bottom - rc->top;
        p.fillRect(QRect(rc->left, rc->top, w, 1), c);
        p.fillRect(QRect(rc->left, rc->bottom - 1, w, 1), c);
        p.fillRect(QRect(rc->left, rc->top, 1, ht), c);
        p.fillRect(QRect(rc->right - 1, rc->top, 1, ht), c);
        Touch(dc, QRect(rc->left, rc->top, w, ht));
    }
    return 1;
}

BOOL WINAPI InvertRect(HDC h, const RECT *rc) {
    Dc *dc = DcOf(h);
    if (!dc || !rc) return FALSE;
    return RopFill(dc, QRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top), DSTINVERT);
}

static QPen PenOf(Dc *dc) {
    GdiObj *o = Obj(dc->pen);
    if (!o || o->style == PS_NULL) return QPen(Qt::NoPen);
    QPen pen(ToQColor(o->color));
    pen.setWidth(o->width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

BOOL WINAPI Rectangle(HDC h, int l, int t, int r, int b) {
    Dc *dc = DcOf(h);
    if (!dc) return FALSE;
    QImage *img = Target(dc);
    if (!img) return TRUE;
    QPainter p(img);
    QColor fill;
    if (BrushOf((HBRUSH)dc->brush, &fill)) p.fillRect(QRect(l, t, r - l, b - t), fill);
    QPen pen = PenOf(dc);
    if (pen.style() != Qt::NoPen) {
        p.setPen(pen);
        p.drawRect(QRect(l, t, r - l - 1, b - t - 1));
    }
    int m = pen.style() != Qt::NoPen ? pen.width() : 0;
    Touch(dc, QRect(l, t, r - l, b - t).normalized().adjusted(-m, -m, m, m));
    return TRUE;
}

BOOL WINAPI MoveToEx(HDC h, int x, int y, POINT *prev) {
    Dc *dc = DcOf(h);
    if (!dc) return FALSE;
    if (prev) *prev = dc->cur;
    dc->cur = POINT{x, y};
    return TRUE;
}

DWORD WINAPI MoveTo(HDC h, int x, int y) {
    POINT prev{0, 0};
    MoveToEx(h, x, y, &prev);
    return (DWORD)MAKELONG(prev.x, prev.y);
}

BOOL WINAPI LineTo(HDC h, int x, int y) {
    Dc *dc = DcOf(h);
    if (!dc) return FALSE;
    QImage *img = Target(dc);
    if (img) {
        QPainter p(img);
        QPen pen = PenOf(dc);
        if (pen.style() != Qt::NoPen) {
            p.setPen(pen);
            // The end point itself is not drawn.
            QPointF a(dc->cur.x + 0.5, dc->cur.y + 0.5), b(x + 0.5, y + 0.5);
            QLineF line(a, b);
            if (line.length() > 0) line.setLength(line.length() - 1);
            if (line.length() > 0) p.drawLine(line);
            int m = pen.width() + 1;
            Touch(dc, QRect(QPoint(dc->cur.x, dc->cur.y), QPoint(x, y)).normalized().adjusted(-m, -m, m, m));
        }
    }
    dc->cur = POINT{x, y};
    return TRUE;
}

BOOL WINAPI DrawIcon(HDC h, int x, int y, HICON icon) {
    Dc *dc = DcOf(h);
    if (!dc || !icon) return FALSE;
    QImage *img = Target(dc);
    if (img) {
        int size = GetSystemMetrics(SM_CXICON);
        QPainter p(img);
        p.drawPixmap(x, y, IconOf(icon).pixmap(size, size));
        Touch(dc, QRect(x, y, size, size));
    }
    return TRUE;
}

COLORREF WINAPI GetPixel(HDC h, int x, int y) {
    Dc *dc = DcOf(h);
    QImage *img = Target(dc);
    if (!img || !img->rect().contains(x, y)) return CLR_INVALID;
    return FromQColor(QColor(img->pixel(x, y)));
}

COLORREF WINAPI SetPixel(HDC h, int x, int y, COLORREF c) {
    Dc *dc = DcOf(h);
    QImage *img = Target(dc);
    if (!img || !img->rect().contains(x, y)) return CLR_INVALID;
    img->setPixel(x, y, ToQColor(c).rgb());
    Touch(dc, QRect(x, y, 1, 1));
    return c & 0xFFFFFF;
}

int WINAPI GetDeviceCaps(HDC, int index) {
    EnsureApp(false);
    QScreen *s = QGuiApplication::primaryScreen();
    switch (index) {
    case HORZRES: return s ? s->geometry().width() : 1024;
    case VERTRES: return s ? s->geometry().height() : 768;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case LOGPIXELSX: return 96;
    case LOGPIXELSY: return 96;
    default: return 0;
    }
}
