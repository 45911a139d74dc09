// The drawing objects and device contexts, shared by the files that draw:
// gdi.cpp (objects, device contexts, the paint cycle), text.cpp (fonts and
// text) and draw.cpp (fills, lines, pixels).  Only platform/ui includes it.
//
// Objects and device contexts live in tables by handle number; a handle
// that was deleted finds nothing (Obj and DcOf return nullptr).
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRawFont>
#include <QRect>
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/ui/core.h"

namespace ui {
namespace gdi {

enum class ObjKind { Font, Brush, Pen, Bitmap };

struct CellFace;  // text.cpp

struct GdiObj {
    ObjKind kind;
    bool stock = false;
    LOGFONT lf{};
    QFont font;
    COLORREF color = 0;
    int style = 0;  // brush BS_*, pen PS_*
    int width = 1;
    QImage bitmap;
    int selected = 0;                     // how many DCs hold it
    int cell = -1;                        // fonts: the fixed-pitch cell width (0: proportional), once measured
    double advance = 0;                   // fonts: the natural advance of a digit
    int lineHeight = -1, lineAscent = 0;  // fonts: their metrics' height and ascent, once measured
    int sysColor = -1;                    // a system-colour brush follows the palette
    // Fixed-pitch fonts: the printable ASCII glyphs, looked up once, so a line
    // of them is drawn cell by cell without shaping it each time.
    bool glyphsTried = false;
    QRawFont raw;
    std::vector<quint32> asciiGlyphs;
    CellFace *cellFace = nullptr;  // its glyphs' cells, once drawn from them (text.cpp)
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
    std::vector<QRect> dirty;  // what the drawing since the last flush covered, in a few boxes
};

extern std::map<uintptr_t, GdiObj> g_objs;
extern std::map<int, uintptr_t> g_stock;  // stock object number -> handle

GdiObj *Obj(HGDIOBJ h);
Dc *DcOf(HDC h);
HGDIOBJ NewObj(GdiObj o);
// The image a device context draws into; nullptr for the screen's and a
// window without one.
QImage *Target(Dc *dc);
// The colour of a brush handle; false for a null brush or a handle that is none.
bool BrushOf(HBRUSH h, QColor *out);
// Adds r to what goes to the screen when the device context is released.
void Touch(Dc *dc, const QRect &r);
// The part of `box` of `now` whose pixels differ from `before` (a copy of
// that box taken earlier); empty when none do.
QRect ChangedBox(const QImage &now, const QImage &before, const QRect &box);

// ---- fonts (text.cpp)
// The family of the fixed-pitch font.
QString FixedFamily();
// The Japanese face that stands for a desktop font of `px` pixels.
QFont JapaneseStandIn(int px, bool interfaceFont);

}  // namespace gdi
}  // namespace ui
