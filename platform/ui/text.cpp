// Fonts and text: the faces that stand for the program's font names, font
// objects, text metrics and extents, TextOut and DrawText.
//
// A fixed-pitch font draws in whole-pixel cells, as a device font does, so
// columns of figures line up whatever the face's own advances.
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <strings.h>
#include <unordered_map>

#include "platform/ui/core.h"
#include "platform/ui/gdiobj.h"

namespace ui {

using namespace gdi;

namespace {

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

namespace gdi {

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

}  // namespace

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

namespace {

// A family with Japanese glyphs: fixed-pitch (its half-width characters in
// one cell) or the proportional interface face.  Each is looked for only
// when first asked for: telling a fixed face needs its font file read, and
// the English interface asks only for the proportional one (the meter's
// labels).
QString CjkFamily(bool proportional) {
    static QString fixed, prop;
    if (!proportional && fixed.isEmpty()) {
        fixed = FirstInstalled(kJapaneseFixedFaces, std::size(kJapaneseFixedFaces), true);
        if (fixed.isEmpty()) {
            QStringList fams = QFontDatabase::families(QFontDatabase::Japanese);
            for (const QString &f : fams)
                if (MeasuredFixedPitch(QFont(f))) {
                    fixed = f;
                    break;
                }
            if (fixed.isEmpty() && !fams.isEmpty()) fixed = fams.front();
        }
        if (fixed.isEmpty()) fixed = FixedFamily();
    }
    if (proportional && prop.isEmpty()) {
        prop = FirstInstalled(kJapaneseFaces, std::size(kJapaneseFaces), false);
        if (prop.isEmpty())
            for (const QString &f : QFontDatabase::families(QFontDatabase::Japanese))
                if (!MeasuredFixedPitch(QFont(f))) {
                    prop = f;
                    break;
                }
        if (prop.isEmpty()) prop = CjkFamily(false);
    }
    return proportional ? prop : fixed;
}

}  // namespace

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

namespace {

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

}  // namespace

}  // namespace gdi

namespace {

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

}  // namespace

HFONT StockFont(int which) { return (HFONT)GetStockObject(which); }

QFont FontOf(HFONT h) {
    GdiObj *o = Obj(h);
    if (o && o->kind == ObjKind::Font) return o->font;
    GdiObj *sys = Obj(GetStockObject(SYSTEM_FONT));
    return sys ? sys->font : QApplication::font();
}

void RecordText(Wnd *w, int x, int y, const std::string &text) {
    std::string &line = w->lines[{y, x}];
    if (line == text) return;
    line = text;
    NoteTextDrawn(w);
}

}  // namespace ui

using namespace ui;

// ---------------------------------------------------------------- font objects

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
    int x;  // offset from the start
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

// The height and ascent of the DC's font, measured once per font object
// (a status line is drawn several times a second).
struct LineMetrics {
    int height, ascent;
};
static LineMetrics LineMetricsOf(Dc *dc, const QFont &f) {
    GdiObj *o = Obj(dc->font);
    if (o && o->kind == ObjKind::Font) {
        if (o->lineHeight < 0) {
            const QFontMetrics fm(o->font);
            o->lineHeight = fm.height();
            o->lineAscent = fm.ascent();
        }
        return {o->lineHeight, o->lineAscent};
    }
    const QFontMetrics fm(f);
    return {fm.height(), fm.ascent()};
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

namespace ui {
namespace gdi {

// Opaque lines of a fixed-pitch font in its printable ASCII glyphs (the
// status lines, drawn again at every buffer) are put together from cells
// rendered once: each cell is its glyph drawn over the background exactly
// as the painter draws it in the line, with the ink of a neighbour whose
// glyph reaches into it (so a cell is kept per glyph, colours and the
// neighbours that reach in).  Faces are shared by font description, as a
// font object may be made for one drawing and deleted after it.
struct CellFace {
    int cell = 0, height = 0, ascent = 0;
    QRawFont raw;
    std::vector<quint32> glyphs;  // printable ASCII from 0x20
    // Per glyph, how far its ink reaches: -1 not yet known, 0 within its
    // cell, 1 into a neighbouring cell, 2 farther.
    std::vector<signed char> reach;
    // (text, background) -> by CellKey
    std::map<std::pair<QRgb, QRgb>, std::unordered_map<int, QImage>> cells;
};

}  // namespace gdi
}  // namespace ui

namespace {

std::map<QString, CellFace> g_cellFaces;

// Glyphs `from` .. `to` of s at their cells from x = left, in the painter.
void DrawGlyphs(QPainter &p, const CellFace &face, const QString &s, int from, int to, int left, int top) {
    QList<quint32> idx;
    QList<QPointF> at;
    for (int i = from; i <= to; ++i) {
        idx.append(face.glyphs[s[i].unicode() - 0x20]);
        at.append(QPointF(left + i * face.cell, top + face.ascent));
    }
    QGlyphRun run;
    run.setRawFont(face.raw);
    run.setGlyphIndexes(idx);
    run.setPositions(at);
    p.drawGlyphRun(QPointF(0, 0), run);
}

int Reach(const CellFace &face, QChar c) {
    const int cell = face.cell;
    int reach = 0;
    for (QRgb bg : {qRgb(255, 255, 255), qRgb(0, 0, 0)}) {
        QImage probe(5 * cell, face.height, QImage::Format_RGB32);
        probe.fill(bg);
        QPainter p(&probe);
        p.setPen(QColor(bg ^ 0xFFFFFF));
        DrawGlyphs(p, face, QString(c), 0, 0, 2 * cell, 0);
        p.end();
        for (int y = 0; y < probe.height(); ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(probe.constScanLine(y));
            for (int x = 0; x < probe.width(); ++x)
                if (row[x] != bg)
                    reach = std::max(reach, x < cell || x >= 4 * cell ? 2 : x < 2 * cell || x >= 3 * cell);
        }
    }
    return reach;
}

CellFace *CellFaceOf(GdiObj *font, int cell, const LineMetrics &fm) {
    if (!font->cellFace) {
        CellFace &face = g_cellFaces[font->font.key() + QString::number(cell)];
        if (face.glyphs.empty()) {
            face.cell = cell;
            face.height = fm.height;
            face.ascent = fm.ascent;
            face.raw = font->raw;
            face.glyphs = font->asciiGlyphs;
            face.reach.assign(face.glyphs.size(), -1);
        }
        font->cellFace = &face;
    }
    return font->cellFace;
}

// A cell's glyph and the neighbours whose ink reaches into it (kNone: none).
constexpr int kNone = 95;
int CellKey(int prev, int glyph, int next) { return (prev * 96 + glyph) * 96 + next; }

// Draws the line and returns true, with `changed` the box of the pixels
// that changed; false (nothing drawn) when a glyph of the line reaches
// farther than its neighbours' cells.
bool DrawCells(QImage *img, GdiObj *font, const LineMetrics &fm, int cell, const QString &s, int left, int top,
               QRgb text, QRgb bk, QRect *changed) {
    CellFace *face = CellFaceOf(font, cell, fm);
    if (face->height != fm.height || face->ascent != fm.ascent) return false;
    const int n = (int)s.size();
    for (QChar c : s) {
        signed char &reach = face->reach[c.unicode() - 0x20];
        if (reach < 0) reach = (signed char)Reach(*face, c);
        if (reach > 1) return false;
    }
    auto reaches = [&](int i) { return i >= 0 && i < n && face->reach[s[i].unicode() - 0x20] == 1; };
    std::unordered_map<int, QImage> &cells = face->cells[{text, bk}];
    // Each cell's glyph image, as its first row and its row length.
    struct CellBits {
        const uchar *bits;
        qsizetype perLine;
    };
    std::vector<CellBits> images((size_t)n);
    for (int i = 0; i < n; ++i) {
        const int prev = reaches(i - 1) ? i - 1 : i, next = reaches(i + 1) ? i + 1 : i;
        const int key = CellKey(prev < i ? s[prev].unicode() - 0x20 : kNone, s[i].unicode() - 0x20,
                                next > i ? s[next].unicode() - 0x20 : kNone);
        QImage &im = cells[key];
        if (im.isNull()) {
            // The glyphs over the background, in the order the line draws them; only this cell is kept.
            QImage wide((next - prev + 1) * cell, face->height, QImage::Format_RGB32);
            wide.fill(bk);
            QPainter p(&wide);
            p.setPen(QColor(text));
            DrawGlyphs(p, *face, s, prev, next, -prev * cell, 0);
            p.end();
            im = wide.copy((i - prev) * cell, 0, cell, face->height);
        }
        images[(size_t)i] = {im.constBits(), im.bytesPerLine()};
    }
    const QRect box(left, top, cell * n, face->height);
    const QRect in = box & img->rect();
    int x0 = in.right() + 1, x1 = in.left() - 1, y0 = -1, y1 = -1;
    uchar *const bits = img->bits();
    const qsizetype perLine = img->bytesPerLine();
    for (int y = in.top(); y <= in.bottom(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(bits + (qsizetype)y * perLine);
        for (int i = 0; i < n; ++i) {
            const int from = std::max(left + i * cell, in.left()), to = std::min(left + (i + 1) * cell, in.right() + 1);
            if (from >= to) continue;
            const CellBits &im = images[(size_t)i];
            const QRgb *src =
                reinterpret_cast<const QRgb *>(im.bits + (qsizetype)(y - top) * im.perLine) + (from - left - i * cell);
            QRgb *dst = row + from;
            const int w = to - from;
            int a = 0;
            while (a < w && dst[a] == src[a]) ++a;
            if (a == w) continue;
            int b = w - 1;
            while (dst[b] == src[b]) --b;
            std::copy(src + a, src + b + 1, dst + a);
            x0 = std::min(x0, from + a);
            x1 = std::max(x1, from + b);
            if (y0 < 0) y0 = y;
            y1 = y;
        }
    }
    *changed = y0 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
    return true;
}

}  // namespace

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
    sz->cx =
        cell ? (AllAscii(s) ? cell * (int)s.size() : Cells(f, cell, s, nullptr)) : QFontMetrics(f).horizontalAdvance(s);
    sz->cy = QFontMetrics(f).height();
    return TRUE;
}

BOOL WINAPI GetTextExtentPoint32(HDC h, LPCSTR text, int count, SIZE *sz) {
    return GetTextExtentPoint(h, text, count, sz);
}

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
    const LineMetrics fm = LineMetricsOf(dc, f);
    double advance = 0;
    int cell = CellOf(dc, &advance);
    bool ascii = cell && AllAscii(s);
    std::vector<Piece> pieces;
    int width = !cell   ? QFontMetrics(f).horizontalAdvance(s)
                : ascii ? cell * (int)s.size()
                        : Cells(f, cell, s, &pieces);
    int left = x;
    if ((dc->align & TA_CENTER) == TA_CENTER) left = x - width / 2;
    else if (dc->align & TA_RIGHT) left = x - width;
    int top = y;
    if ((dc->align & TA_BASELINE) == TA_BASELINE) top = y - fm.ascent;
    else if (dc->align & TA_BOTTOM) top = y - fm.height;
    if (dc->align & TA_UPDATECP) dc->cur.x = left + width;
    if (Wnd *w = Find(dc->hwnd)) RecordText(w, x, y, s.toStdString());
    QImage *img = Target(dc);
    if (!img) return TRUE;
    GdiObj *glyphs = ascii && Printable(s) ? AsciiGlyphs(dc) : nullptr;
    QRect changed;
    if (glyphs && dc->bkMode == OPAQUE && img->format() == QImage::Format_RGB32 &&
        DrawCells(img, glyphs, fm, cell, s, left, top, ToQColor(dc->text).rgb(), ToQColor(dc->bk).rgb(), &changed)) {
        Touch(dc, changed);
        return TRUE;
    }
    // A glyph may reach a little past its cell (italics, overhangs).
    int slack = fm.height / 2 + 2;
    const QRect reach = QRect(left - slack, top, width + 2 * slack, fm.height) & img->rect();
    // The status lines are drawn again at every reading with most of their
    // characters as they were: only the pixels that changed go to the screen.
    const QImage before = reach.isEmpty() ? QImage() : img->copy(reach);
    QPainter p(img);
    if (dc->bkMode == OPAQUE) {
        // Opaque text stays inside the box it fills, so the next text of the
        // same width over it covers every pixel of this one.
        QRect box(left, top, width, fm.height);
        p.fillRect(box, ToQColor(dc->bk));
        p.setClipRect(box);
    }
    p.setPen(ToQColor(dc->text));
    if (!glyphs) p.setFont(f);
    if (glyphs) {
        // One glyph per cell, as looked up once for the font.
        QList<quint32> idx;
        QList<QPointF> at;
        idx.reserve(s.size());
        at.reserve(s.size());
        for (int i = 0; i < s.size(); ++i) {
            idx.append(glyphs->asciiGlyphs[s[i].unicode() - 0x20]);
            at.append(QPointF(left + i * cell, top + fm.ascent));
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
        p.drawText(left, top + fm.ascent, s);
    } else if (cell) {
        for (const Piece &pc : pieces) p.drawText(left + pc.x, top + fm.ascent, pc.text);
    } else {
        p.drawText(left, top + fm.ascent, s);
    }
    p.end();
    if (!before.isNull()) Touch(dc, ChangedBox(*img, before, reach));
    return TRUE;
}

int WINAPI DrawText(HDC h, LPCSTR text, int count, RECT *r, UINT fmt) {
    Dc *dc = DcOf(h);
    if (!dc || !text || !r) return 0;
    QString s = Decode(text, count);
    int flags = 0;
    flags |= (fmt & DT_CENTER) ? Qt::AlignHCenter : (fmt & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    if (fmt & DT_SINGLELINE)
        flags |= (fmt & DT_VCENTER) ? Qt::AlignVCenter : (fmt & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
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
