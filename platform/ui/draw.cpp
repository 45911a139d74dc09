// Fills, rectangles, lines, icons and single pixels on a device context.
#include <QPainter>
#include <QPen>
#include <algorithm>

#include "platform/ui/core.h"
#include "platform/ui/gdiobj.h"

using namespace ui;
using namespace ui::gdi;

// ---------------------------------------------------------------- fills and lines

static QRect Normalized(int x, int y, int cx, int cy) {
    // A negative size extends to the left or upwards: x = 10 with cx = -4 becomes x = 6 with a
    // width of 4, covering pixels 6 to 9.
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
// small fills, each of which would otherwise set up a painter.  Returns the
// box of the pixels that changed colour (empty when all had it already:
// most of a bar's segments are as they were at the last reading, and what
// is unchanged need not go to the screen again).
static QRect FillPixels(QImage *img, const QRect &r, QRgb c) {
    // Clipped to the image first, because the loop below writes through raw pointers. The pixels
    // must be 32 bits wide, which RopFill checks before calling.
    const QRect in = r & img->rect();
    // The box starts inside out, so the first changed row sets both sides; top stays -1 while
    // nothing has changed.
    int left = in.right() + 1, right = in.left() - 1, top = -1, bottom = -1;
    if (in.isEmpty()) return QRect();
    // Fetched once, before the loop: bits() also gives the image its own copy of the pixels if
    // they are shared.
    uchar *const bits = img->bits();
    const qsizetype perLine = img->bytesPerLine();
    for (int y = in.top(); y <= in.bottom(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(bits + (qsizetype)y * perLine);
        QRgb *from = std::find_if(row + in.left(), row + in.left() + in.width(), [c](QRgb p) { return p != c; });
        if (from == row + in.left() + in.width()) continue;
        // The walk back needs no bound, as it stops at the pixel found above at the latest. In a
        // row c c x c x c only pixels 2 to 4 are written.
        QRgb *to = row + in.left() + in.width();
        while (to[-1] == c) --to;
        left = std::min(left, (int)(from - row));
        right = std::max(right, (int)(to - row) - 1);
        if (top < 0) top = y;
        bottom = y;
        std::fill(from, to, c);
    }
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Fills with the operations that need no source. False means an unknown operation or no device
// context; a context with no image to draw on counts as success.
static bool RopFill(Dc *dc, const QRect &r, DWORD rop) {
    QImage *img = Target(dc);
    if (!img) return dc != nullptr;
    if (img->format() == QImage::Format_RGB32 && (rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY)) {
        QColor c = rop == BLACKNESS ? QColor(Qt::black) : QColor(Qt::white);
        // A brush that gives no colour paints nothing, and that is still a success.
        if (rop == PATCOPY && !BrushOf((HBRUSH)dc->brush, &c)) return true;
        Touch(dc, FillPixels(img, r, c.rgb()));
        return true;
    }
    QPainter p(img);
    switch (rop) {
    case BLACKNESS: p.fillRect(r, Qt::black); break;
    case WHITENESS: p.fillRect(r, Qt::white); break;
    case DSTINVERT:
        // This mode inverts what is there whatever the source colour is; the white only marks the
        // area.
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
    // These operations read no source, so they are handled before src is looked at, and src may be
    // null.
    if (rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT || rop == PATCOPY || rop == PATINVERT)
        return RopFill(d, r, rop) ? TRUE : FALSE;
    Dc *s = DcOf(src);
    if (!s) return FALSE;
    QImage *si = Target(s);
    QImage *di = Target(d);
    if (!si || !di) return TRUE;
    // Taken as a separate copy before painting, so that a move within one image does not read
    // pixels it has already overwritten.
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

// The right and bottom edges are not painted. Returns 1 even when there is no image to draw on,
// and 0 only for a missing context, rectangle or brush colour.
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
        // The frame is one pixel thick and lies inside the rectangle, whose right and bottom edges
        // are exclusive, hence the - 1.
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

// The context's pen as a Qt pen. A missing or null pen becomes NoPen, which the callers test
// before drawing. Flat caps keep lines from running past their ends, and the mitre join keeps
// corners square.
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
    // The inside is filled first, so that the outline lies on top of it.
    if (BrushOf((HBRUSH)dc->brush, &fill)) p.fillRect(QRect(l, t, r - l, b - t), fill);
    QPen pen = PenOf(dc);
    if (pen.style() != Qt::NoPen) {
        p.setPen(pen);
        // Qt's drawRect covers one pixel more than the rectangle's size with a thin pen. From l =
        // 10 to r = 20 the width passed is 9, and the outline covers pixels 10 to 19.
        p.drawRect(QRect(l, t, r - l - 1, b - t - 1));
    }
    // A wide pen also paints outside the rectangle, so the touched area grows by the pen's width.
    int m = pen.style() != Qt::NoPen ? pen.width() : 0;
    Touch(dc, QRect(l, t, r - l, b - t).normalized().adjusted(-m, -m, m, m));
    return TRUE;
}

// Only sets the point from which LineTo starts; nothing is drawn. The old position is handed back
// if asked for.
BOOL WINAPI MoveToEx(HDC h, int x, int y, POINT *prev) {
    Dc *dc = DcOf(h);
    if (!dc) return FALSE;
    if (prev) *prev = dc->cur;
    dc->cur = POINT{x, y};
    return TRUE;
}

// Returns the old position packed in two 16-bit halves, x in the low one.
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
            // Both ends lie at pixel centres. Shortening works along the line's own direction, so
            // it holds for slanted lines too: a length of 10 becomes 9.
            QLineF line(a, b);
            if (line.length() > 0) line.setLength(line.length() - 1);
            if (line.length() > 0) p.drawLine(line);
            int m = pen.width() + 1;
            Touch(dc, QRect(QPoint(dc->cur.x, dc->cur.y), QPoint(x, y)).normalized().adjusted(-m, -m, m, m));
        }
    }
    // The position moves on even if nothing was drawn, so a chain of LineTo calls stays connected.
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
    // A point outside the image, or a context without one, gives CLR_INVALID instead of a colour.
    if (!img || !img->rect().contains(x, y)) return CLR_INVALID;
    return FromQColor(QColor(img->pixel(x, y)));
}

COLORREF WINAPI SetPixel(HDC h, int x, int y, COLORREF c) {
    Dc *dc = DcOf(h);
    QImage *img = Target(dc);
    if (!img || !img->rect().contains(x, y)) return CLR_INVALID;
    img->setPixel(x, y, ToQColor(c).rgb());
    Touch(dc, QRect(x, y, 1, 1));
    // Returns the colour asked for, without its top byte; the pixel is not read back.
    return c & 0xFFFFFF;
}
