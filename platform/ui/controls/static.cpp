// STATIC: texts, icons, filled and framed rectangles, etched lines.
#include <QLabel>

#include "platform/ui/controls/common.h"

namespace ui {

namespace {

// The type is one number within the style, not a set of flags, so it is masked out and compared
// whole.
UINT StaticType(const Wnd *w) { return w->style & SS_TYPEMASK; }

// SS_BLACKRECT .. SS_WHITEFRAME: the system colour each is drawn in.
int RectColor(UINT type) {
    switch (type) {
    case SS_BLACKRECT:
    case SS_BLACKFRAME: return COLOR_WINDOWFRAME;
    case SS_GRAYRECT:
    case SS_GRAYFRAME: return COLOR_BTNSHADOW;
    default: return COLOR_WINDOW;
    }
}

QWidget *NewIcon(Wnd *w, QWidget *parent) {
    auto *l = new QLabel(parent);
    // The control's text names the icon to load from the window's instance; if that yields none,
    // the stock application icon stands in.
    HICON icon = LoadIcon(w->instance, w->text.c_str());
    if (!icon) icon = LoadIcon(nullptr, IDI_APPLICATION);
    l->setPixmap(IconOf(icon).pixmap(32, 32));
    return l;
}

// A rectangle filled (..RECT) or outlined (..FRAME) in its colour.
QWidget *NewRect(UINT type, QWidget *parent) {
    auto *f = new QFrame(parent);
    // Relies on the three RECT types being numbered before the three FRAME types; CreateStatic
    // passes only types in that range.
    bool filled = type <= SS_WHITERECT;
    QColor color = SysColor(RectColor(type));
    QPalette pal = f->palette();
    // Window is the role that auto-fill paints with, WindowText the one a plain box line is drawn
    // in, so one palette serves both forms.
    pal.setColor(QPalette::Window, color);
    pal.setColor(QPalette::WindowText, color);
    f->setPalette(pal);
    f->setAutoFillBackground(filled);
    if (!filled) f->setFrameStyle(QFrame::Box | QFrame::Plain);
    return f;
}

QWidget *NewEtched(UINT type, QWidget *parent) {
    auto *f = new QFrame(parent);
    QFrame::Shape shape = QFrame::Box;
    // SS_ETCHEDFRAME matches neither test and keeps the box.
    if (type == SS_ETCHEDHORZ) shape = QFrame::HLine;
    else if (type == SS_ETCHEDVERT) shape = QFrame::VLine;
    f->setFrameStyle(shape | QFrame::Sunken);
    return f;
}

Qt::Alignment TextAlignment(UINT type) {
    if (type == SS_CENTER) return Qt::AlignTop | Qt::AlignHCenter;
    if (type == SS_RIGHT) return Qt::AlignTop | Qt::AlignRight;
    return Qt::AlignTop | Qt::AlignLeft;
}

// SS_LEFT, SS_CENTER and SS_RIGHT wrap their text; SS_SIMPLE and
// SS_LEFTNOWORDWRAP keep it on one line.
QWidget *NewText(Wnd *w, UINT type, QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setAlignment(TextAlignment(type));
    l->setWordWrap(type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT);
    // Otherwise QLabel would guess the format, and a program's text that looks like HTML would be
    // shown as markup.
    l->setTextFormat(Qt::PlainText);
    if (w->style & SS_SUNKEN) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return l;
}

}  // namespace

// The letter after a single "&" is underlined, as a button's mnemonic is: the
// label is then rich text, the rest escaped and its spaces and line breaks kept.
QString LabelText(const std::string &text, bool noPrefix, bool *rich) {
    *rich = false;
    if (!noPrefix) {
        size_t at = std::string::npos;
        // Stops one short of the end, so a trailing "&" marks nothing. A doubled "&&" is skipped
        // as a pair: in "A&&B &C" the mark found is at index 5, before the C.
        for (size_t i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != '&') continue;
            if (text[i + 1] == '&') {
                ++i;
                continue;
            }
            at = i;
            break;
        }
        if (at != std::string::npos) {
            QString before = QString::fromUtf8(StripMnemonic(text.substr(0, at), false).c_str());
            // Starts at the mark itself, so once StripMnemonic has dropped the "&" the first
            // character is the one to underline.
            QString rest = QString::fromUtf8(StripMnemonic(text.substr(at), false).c_str());
            // A character outside the basic plane takes two UTF-16 units, which must stay together
            // inside the underline.
            int len = rest.size() > 0 && rest[0].isHighSurrogate() ? 2 : 1;
            // Cut first, escaped afterwards, so that no entity is split: "&<x" becomes
            // "<u>&lt;</u>x".
            QString html = before.toHtmlEscaped() + "<u>" + rest.left(len).toHtmlEscaped() + "</u>" +
                           rest.mid(len).toHtmlEscaped();
            // Done after escaping, which would turn the tags into visible text, and with "\r\n"
            // first so that no "\r" is left behind.
            html.replace("\r\n", "<br>").replace("\n", "<br>");
            *rich = true;
            return "<span style=\"white-space:pre-wrap\">" + html + "</span>";
        }
    }
    return QString::fromUtf8(StripMnemonic(text, noPrefix).c_str()).replace("\r\n", "\n");
}

QWidget *CreateStatic(Wnd *w, QWidget *parent) {
    UINT type = StaticType(w);
    if (type == SS_ICON) return NewIcon(w, parent);
    // A range test, so it depends on the six rectangle and frame types being numbered
    // consecutively.
    if (type >= SS_BLACKRECT && type <= SS_WHITEFRAME) return NewRect(type, parent);
    if (type == SS_ETCHEDHORZ || type == SS_ETCHEDVERT || type == SS_ETCHEDFRAME) return NewEtched(type, parent);
    return NewText(w, type, parent);
}

LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd *w = Find(h);
    if (!w) return 0;
    switch (msg) {
    case STM_SETICON:
        // Rectangles and etched lines are plain QFrames, not labels, so for them the message does
        // nothing.
        if (auto *l = qobject_cast<QLabel *>(w->widget.data())) l->setPixmap(IconOf((HICON)wParam).pixmap(32, 32));
        return 0;
    case STM_GETICON: return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    }
    return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace ui
