// Device contexts on the windows' backing images, brushes, pens and
// bitmaps, and the paint cycle (invalid regions, BeginPaint).  Fonts and
// text are in text.cpp, fills and lines in draw.cpp.
//
// Drawing is into a QImage per window (Format_RGB32, one pixel per logical
// pixel).  A device context only notes the boxes it changed; when it is
// released they are put on the screen at the next pass of the loop, copied
// straight into the window's backing store where it shows the image as it
// is, through a repaint otherwise.  So the meter can be drawn from the
// buffer handlers many times a second for the price of a few fills.
#include <QApplication>
#include <QBackingStore>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstring>

#include "platform/ui/core.h"
#include "platform/ui/gdiobj.h"
#include "platform/ui/queue.h"

namespace ui {
namespace gdi {

std::map<uintptr_t, GdiObj> g_objs;
std::map<int, uintptr_t> g_stock;

namespace {
std::map<uintptr_t, Dc> g_dcs;
uintptr_t g_nextObj = 0x1000;
uintptr_t g_nextDc = 0x100;
}  // namespace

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

namespace {

QColor BrushColor(GdiObj *b) {
    if (b->sysColor >= 0) return SysColor(b->sysColor);
    return ToQColor(b->color);
}

}  // namespace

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

// Only what was drawn goes to the screen again: a meter bar must not
// repaint the buttons over the rest of the window, nor a status line and
// the meter drawn together the lines between them.  Drawing that lies close
// together shares a box (a bar's segments make one); what lies apart keeps
// a box of its own, up to a few.
void Touch(Dc *dc, const QRect &r) {
    constexpr size_t kMostBoxes = 4;
    auto area = [](const QRect &q) { return (qint64)q.width() * q.height(); };
    QRect add = r.normalized();
    if (add.isEmpty()) return;
    for (;;) {
        size_t best = dc->dirty.size();
        qint64 bestWaste = 0;
        for (size_t i = 0; i < dc->dirty.size(); i++) {
            qint64 waste = area(dc->dirty[i] | add) - area(dc->dirty[i]) - area(add);
            if (best == dc->dirty.size() || waste < bestWaste) best = i, bestWaste = waste;
        }
        if (best == dc->dirty.size()) break;
        bool close = bestWaste <= (area(dc->dirty[best]) + area(add)) / 2;
        if (!close && dc->dirty.size() < kMostBoxes) break;
        // The merged box may now meet another one.
        add |= dc->dirty[best];
        dc->dirty.erase(dc->dirty.begin() + (ptrdiff_t)best);
    }
    dc->dirty.push_back(add);
}

namespace {
// The smallest box around the pixels of `box` of `now` that differ from
// `other`, whose pixel for box.topLeft() is at `otherAt`; `nowOr` is or-ed
// into each pixel of `now` first (bits the other image always has set).
QRect DifferingBox(const QImage &now, const QRect &box, const QImage &other, const QPoint &otherAt, QRgb nowOr) {
    int left = box.width(), right = -1, top = -1, bottom = -1;
    for (int y = 0; y < box.height(); ++y) {
        const QRgb *a = reinterpret_cast<const QRgb *>(now.constScanLine(box.top() + y)) + box.left();
        const QRgb *b = reinterpret_cast<const QRgb *>(other.constScanLine(otherAt.y() + y)) + otherAt.x();
        int x = 0;
        while (x < box.width() && (a[x] | nowOr) == b[x]) ++x;
        if (x == box.width()) continue;
        int end = box.width() - 1;
        while ((a[end] | nowOr) == b[end]) --end;
        left = std::min(left, x);
        right = std::max(right, end);
        if (top < 0) top = y;
        bottom = y;
    }
    if (top < 0) return QRect();
    return QRect(box.left() + left, box.top() + top, right - left + 1, bottom - top + 1);
}
}  // namespace

QRect ChangedBox(const QImage &now, const QImage &before, const QRect &box) {
    if (before.size() != box.size() || now.format() != before.format() || now.depth() != 32) return box;
    return DifferingBox(now, box, before, QPoint(0, 0), 0);
}

namespace {

// What the drawing of released device contexts changed, per window, until
// the next pass of the toolkit's loop puts it on the screen.
std::vector<std::pair<HWND, QRegion>> g_drawn;
int g_screenFlushes = 0;

void Flush(Dc *dc) {
    if (dc->dirty.empty()) return;
    std::vector<QRect> boxes;
    boxes.swap(dc->dirty);
    Wnd *w = Find(dc->hwnd);
    if (!w || !w->widget) return;
    auto it = std::find_if(g_drawn.begin(), g_drawn.end(), [dc](const auto &d) { return d.first == dc->hwnd; });
    if (it == g_drawn.end()) it = g_drawn.insert(g_drawn.end(), {dc->hwnd, QRegion()});
    for (const QRect &r : boxes) it->second += r;
}

// The parts of `area` (boxes of the window's image) whose pixels are not
// already in `store` at `offset`: a drawing may change a pixel and change it
// back (a bar drawn over its hold mark, then the mark), and what the screen
// has already need not be sent again.  One box per box of `area`, the
// smallest one around its differing pixels.
QRegion NotYetShown(const QImage &image, const QImage &store, const QRegion &area, const QPoint &offset) {
    QRegion differing;
    // The store's pixels are opaque; the window's image may leave alpha unset.
    for (const QRect &r : area) differing += DifferingBox(image, r, store, r.topLeft() + offset, 0xFF000000u);
    return differing;
}

// Copies `area` of the window's image straight into its top-level window's
// backing store and sends that to the screen, as its paint event would, but
// without a paint event (the repaint request, the event's delivery and a
// painter) for the few boxes a buffer's drawing changes.  False when the
// toolkit has to do it: the window is not on the screen as its image has it
// (hidden, not exposed, scaled, translucent, a child widget over the area, a
// backing store not yet at the window's size, or one in use).
bool PutOnScreen(Wnd *w, const QRegion &area) {
    QWidget *canvas = w->widget;
    if (!canvas->isVisible() || !canvas->updatesEnabled()) return false;
    QWidget *top = canvas->window();
    QWindow *window = top->windowHandle();
    QBackingStore *store = canvas->backingStore();
    if (!window || !store || !window->isExposed() || window->devicePixelRatio() != 1.0 ||
        top->testAttribute(Qt::WA_TranslucentBackground) || store->size() != top->size())
        return false;
    QRegion shown = area & w->image.rect() & canvas->rect();
    if (shown.isEmpty()) return true;
    for (QObject *o : canvas->children()) {
        auto *child = qobject_cast<QWidget *>(o);
        if (child && !child->isWindow() && child->isVisible() && shown.intersects(child->geometry())) return false;
    }
    const QPoint offset = canvas->mapTo(top, QPoint(0, 0));
    QPaintDevice *device = store->paintDevice();
    if (!device || device->paintingActive()) return false;
    // The window's image is opaque 0xffRRGGBB, which is the same pixel in
    // each of these formats (as the painter would copy it).
    auto copyable = [&](QPaintDevice *d) -> QImage * {
        auto *image = d && d->devType() == QInternal::Image ? static_cast<QImage *>(d) : nullptr;
        const QImage::Format f = image ? image->format() : QImage::Format_Invalid;
        const bool same =
            f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_ARGB32;
        return same && w->image.format() == QImage::Format_RGB32 && image->devicePixelRatio() == 1.0 &&
                       image->rect().contains(shown.translated(offset).boundingRect())
                   ? image
                   : nullptr;
    };
    // The backing store keeps what it last sent to the screen.
    if (QImage *before = copyable(device)) {
        shown = NotYetShown(w->image, *before, shown, offset);
        if (shown.isEmpty()) return true;
    }
    const QRegion onStore = shown.translated(offset);
    store->beginPaint(onStore);
    device = store->paintDevice();
    if (QImage *image = copyable(device)) {
        for (const QRect &r : shown)
            for (int y = r.top(); y <= r.bottom(); ++y) {
                const QRgb *from = reinterpret_cast<const QRgb *>(w->image.constScanLine(y)) + r.left();
                QRgb *to = reinterpret_cast<QRgb *>(image->scanLine(y + offset.y())) + r.left() + offset.x();
                for (int x = 0; x < r.width(); ++x) to[x] = from[x] | 0xFF000000u;
            }
    } else if (device) {
        QPainter p(device);
        for (const QRect &r : shown) p.drawImage(r.topLeft() + offset, w->image, r);
    }
    store->endPaint();
    store->flush(onStore, window);
    ++g_screenFlushes;
    return true;
}

}  // namespace

}  // namespace gdi

using namespace gdi;

int ScreenFlushes() { return g_screenFlushes; }

void PutDrawnOnScreen() {
    if (g_drawn.empty()) return;
    std::vector<std::pair<HWND, QRegion>> drawn;
    drawn.swap(g_drawn);
    for (const auto &[h, area] : drawn) {
        Wnd *w = Find(h);
        if (!w || !w->widget) continue;
        if (!PutOnScreen(w, area))
            for (const QRect &r : area) w->widget->update(r);
    }
}

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF FromQColor(const QColor &c) { return RGB(c.red(), c.green(), c.blue()); }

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
    // The stock brushes and pens: a colour, or drawing nothing.
    static const struct {
        int which;
        ObjKind kind;
        COLORREF color;
        UINT style;
    } kPlain[] = {
        {WHITE_BRUSH, ObjKind::Brush, RGB(255, 255, 255), 0},
        {LTGRAY_BRUSH, ObjKind::Brush, RGB(192, 192, 192), 0},
        {GRAY_BRUSH, ObjKind::Brush, RGB(128, 128, 128), 0},
        {DKGRAY_BRUSH, ObjKind::Brush, RGB(64, 64, 64), 0},
        {BLACK_BRUSH, ObjKind::Brush, RGB(0, 0, 0), 0},
        {NULL_BRUSH, ObjKind::Brush, 0, BS_NULL},
        {WHITE_PEN, ObjKind::Pen, RGB(255, 255, 255), 0},
        {BLACK_PEN, ObjKind::Pen, RGB(0, 0, 0), 0},
        {NULL_PEN, ObjKind::Pen, 0, PS_NULL},
    };
    for (const auto &plain : kPlain)
        if (plain.which == which) {
            o.kind = plain.kind;
            o.color = plain.color;
            if (plain.style) o.style = plain.style;
            HGDIOBJ h = NewObj(o);
            g_stock[which] = (uintptr_t)h;
            return h;
        }
    switch (which) {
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

// Deleted brushes' table entries, kept for the next ones: the meter makes and
// deletes a dozen brushes at every reading, and an object's font members cost
// more to make and destroy than the brush itself.  A new brush still gets a
// handle of its own.
namespace {
constexpr size_t kSpareBrushes = 32;
std::vector<std::map<uintptr_t, GdiObj>::node_type> g_spareBrushes;
}  // namespace

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    if (g_spareBrushes.empty()) {
        GdiObj o;
        o.kind = ObjKind::Brush;
        o.color = color & 0xFFFFFF;
        return (HBRUSH)NewObj(std::move(o));
    }
    auto node = std::move(g_spareBrushes.back());
    g_spareBrushes.pop_back();
    node.key() = g_nextObj++;
    GdiObj &o = node.mapped();
    o.color = color & 0xFFFFFF;
    o.style = 0;
    o.selected = 0;
    const uintptr_t h = node.key();
    g_objs.insert(std::move(node));
    return (HBRUSH)h;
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
    if (o->stock) return TRUE;  // stock objects are never deleted (and it is not an error)
    if (o->selected > 0) return FALSE;
    // Only a plain solid brush is kept: nothing of it but its colour is reused.
    if (o->kind == ObjKind::Brush && o->sysColor < 0 && o->style == 0 && g_spareBrushes.size() < kSpareBrushes) {
        g_spareBrushes.push_back(g_objs.extract((uintptr_t)obj));
        return TRUE;
    }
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

// ---------------------------------------------------------------- device capabilities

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
