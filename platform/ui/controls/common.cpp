// The table of predefined classes and what all controls share: the widget's
// making around each class's own part, its border, text and font, and the
// mnemonic texts that menus use too.
#include "platform/ui/controls/common.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <algorithm>
#include <cstring>
#include <strings.h>

namespace ui {

namespace {

// Ties each predefined class name to its kind, its widget factory and its message procedure, and
// holds the code all of them share. CreateControlWidget looks up the factory by kind, stores the
// widget in the Wnd, then applies border and text. ApplyText and ReadText afterwards carry text
// between Wnd::text and the widget, converting line ends and mnemonics on the way. ApplyFont and
// ControlHeight work together on a combo box, whose height depends on its font.
const ControlClass kControlClasses[] = {
    {"BUTTON", Kind::Button, CreateButton, ButtonProc},
    {"EDIT", Kind::Edit, CreateEdit, EditProc},
    {"STATIC", Kind::Static, CreateStatic, StaticProc},
    {"COMBOBOX", Kind::Combo, CreateCombo, ComboProc},
    {"SCROLLBAR", Kind::ScrollBar, CreateScrollBar, ScrollBarProc},
    {"LISTBOX", Kind::ListBox, CreateListBox, ListBoxProc},
};

// The frame a WS_EX_CLIENTEDGE (sunken) or WS_BORDER (a plain line) control
// has; without either, none.  A group box keeps its own.
void ApplyEditBorder(Wnd *w) {
    if (auto *le = qobject_cast<QLineEdit *>(w->widget.data())) {
        // The client edge is tested first, so it wins when both styles are set.
        if (w->exStyle & WS_EX_CLIENTEDGE) {
            le->setFrame(true);
            le->setStyleSheet(QString());
        } else if (w->style & WS_BORDER) {
            le->setFrame(true);
            le->setStyleSheet("QLineEdit { border: 1px solid palette(window-text); padding: 0px 1px; }");
        } else {
            le->setFrame(false);
        }
    } else if (auto *fr = qobject_cast<QFrame *>(w->widget.data())) {
        if (w->exStyle & WS_EX_CLIENTEDGE) {
            fr->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
            fr->setLineWidth(2);
        } else if (w->style & WS_BORDER) {
            fr->setFrameStyle(QFrame::Box | QFrame::Plain);
            fr->setLineWidth(1);
        } else if (!qobject_cast<QGroupBox *>(fr)) {
            fr->setFrameStyle(QFrame::NoFrame);
        }
    }
}

}  // namespace

// Returns null for a kind without a table entry; CreateControlWidget then makes a plain QWidget.
const ControlClass *ControlClassOf(Kind kind) {
    for (const ControlClass &c : kControlClasses)
        if (c.kind == kind) return &c;
    return nullptr;
}

// Matches in any case, so "Button" finds BUTTON. The name must not be null.
const ControlClass *ControlClassNamed(const char *name) {
    for (const ControlClass &c : kControlClasses)
        if (strcasecmp(c.name, name) == 0) return &c;
    return nullptr;
}

// The code goes in the high word of lParam and the low 16 bits of the handle in the low word;
// wParam carries the id alone. SendMessage runs the parent's handler before returning, so callers
// update their own state first, as ButtonClicked does.
void Notify(Wnd *w, UINT code) {
    if (!Find(w->parent)) return;
    SendMessage(w->parent, WM_COMMAND, (WPARAM)w->id, MAKELPARAM((WORD)(uintptr_t)w->h, code));
}

// StrongFocus takes Tab and clicks; without WS_TABSTOP a click still gives the focus.
void TakeFocusByTabStop(Wnd *w, QWidget *q) {
    q->setFocusPolicy((w->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
}

bool ShowsKeyboardFocus(const QWidget *w) {
    return w->hasFocus() && w->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

// Opens its own painter on the widget, so call it only during a paint event, after any other
// painter on the widget has ended.
void PaintFocusFrame(QWidget *w, const QRect &r) {
    QStyleOptionFocusRect frame;
    frame.initFrom(w);
    // Must follow initFrom, which sets the rectangle to the whole widget.
    frame.rect = r;
    QStylePainter p(w);
    p.drawPrimitive(QStyle::PE_FrameFocusRect, frame);
}

QString ToWidgetText(const std::string &s) {
    QString q = QString::fromUtf8(s.c_str());
    q.replace("\r\n", "\n");
    return q;
}

// Returns the length in UTF-8 bytes without the terminating NUL, so "é" gives 2. The buffer must
// hold one byte more than that; with a null one only the length is returned.
int CopyOut(const QString &s, LPSTR out) {
    QByteArray b = s.toUtf8();
    if (out) std::memcpy(out, b.constData(), b.size() + 1);
    return (int)b.size();
}

std::string StripMnemonic(const std::string &text, bool keep) {
    if (keep) return text;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            // A doubled ampersand stands for a literal one: "A && &B" becomes "A & B". A single
            // one, even at the end, is dropped.
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        if (text[i] == '\x1E' || text[i] == '\x1F') continue;
        out += text[i];
    }
    return out;
}

QString MenuText(const std::string &text) {
    // The double mnemonic "label(\x1E" "A\x1F" "kana)" shows as "label(&A)".
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1E' && i + 1 < text.size()) {
            out += '&';
            out += text[i + 1];
            size_t j = text.find('\x1F', i + 2);
            size_t close = text.find(')', i + 2);
            if (j != std::string::npos && (close == std::string::npos || j < close)) {
                // Stops one short of the parenthesis so that the loop's ++i lands on it and copies
                // it, dropping the kana. Without a parenthesis the rest of the text is dropped.
                i = close == std::string::npos ? text.size() - 1 : close - 1;
            } else {
                ++i;
            }
            continue;
        }
        if (text[i] == '\x1F') continue;
        out += text[i];
    }
    return QString::fromUtf8(out.c_str());
}

QWidget *CreateControlWidget(Wnd *w, QWidget *parent) {
    const ControlClass *c = ControlClassOf(w->kind);
    QWidget *q = c ? c->create(w, parent) : new QWidget(parent);
    q->setProperty("keldap_hwnd", (qulonglong)(uintptr_t)w->h);
    // ApplyEditBorder and ApplyText reach the widget through w->widget, so it must be set before
    // them.
    w->widget = q;
    ApplyEditBorder(w);
    {
        // Keeps the initial text from sending notifications such as a combo box's CBN_EDITCHANGE.
        QSignalBlocker block(q);
        ApplyText(w);
    }
    return q;
}

void ApplyText(Wnd *w) {
    if (w->topLevel) {
        if (w->frame) w->frame->setWindowTitle(QString::fromUtf8(w->text.c_str()));
        return;
    }
    QWidget *q = w->widget;
    if (!q) return;
    if (auto *b = qobject_cast<QAbstractButton *>(q)) {
        b->setText(MenuText(w->text));
    } else if (auto *g = qobject_cast<QGroupBox *>(q)) {
        g->setTitle(MenuText(w->text));
    } else if (auto *l = qobject_cast<QLabel *>(q)) {
        if ((w->style & SS_TYPEMASK) != SS_ICON) {
            bool rich = false;
            QString text = LabelText(w->text, (w->style & SS_NOPREFIX) != 0, &rich);
            l->setTextFormat(rich ? Qt::RichText : Qt::PlainText);
            l->setText(text);
        }
    } else if (auto *e = qobject_cast<QLineEdit *>(q)) {
        QString t = QString::fromUtf8(w->text.c_str());
        // Setting even the same text would move the cursor and clear the selection and the undo
        // history.
        if (e->text() != t) e->setText(t);
    } else if (auto *pe = qobject_cast<QPlainTextEdit *>(q)) {
        // A multiline edit sends no EN_CHANGE for WM_SETTEXT.
        QSignalBlocker block(pe);
        pe->setPlainText(ToWidgetText(w->text));
    } else if (auto *c = qobject_cast<QComboBox *>(q)) {
        if (c->isEditable()) c->setEditText(QString::fromUtf8(w->text.c_str()));
    }
}

std::string ReadText(Wnd *w) {
    QWidget *q = w->widget;
    if (!w->topLevel && q) {
        if (auto *e = qobject_cast<QLineEdit *>(q)) return e->text().toStdString();
        if (auto *pe = qobject_cast<QPlainTextEdit *>(q)) {
            QString t = pe->toPlainText();
            // Reverses ToWidgetText, so the program gets back the CR LF line ends it uses.
            t.replace("\n", "\r\n");
            return t.toStdString();
        }
        if (auto *c = qobject_cast<QComboBox *>(q)) {
            if (c->isEditable() || c->currentIndex() >= 0) return c->currentText().toStdString();
            return std::string();
        }
    }
    // Buttons and labels answer from the stored text, since their widgets hold a converted form of
    // it.
    return w->text;
}

void ApplyFont(Wnd *w, HFONT font) {
    w->font = font;
    if (!w->widget) return;
    if (font) w->widget->setFont(FontOf(font));
    else w->widget->setFont(QFont());
    if (w->kind == Kind::Combo) {
        QRect g = w->widget->geometry();
        // Starts from the requested height, not the current one, which is already cut down. With
        // 120 requested and a hint of 22 the box is 22 high; if a larger font raises the hint to
        // 30, min(120, 30) lets it grow, where min(22, 30) would not.
        w->widget->setGeometry(g.x(), g.y(), g.width(), ControlHeight(w, w->widget->property("keldap_cy").toInt()));
    }
}

// A combo box's requested height includes its drop-down list, so the closed box gets at most its
// size hint. The request is kept as a property for ApplyFont; other kinds get cy unchanged.
int ControlHeight(const Wnd *w, int cy) {
    if (w->kind != Kind::Combo || !w->widget) return cy;
    w->widget->setProperty("keldap_cy", cy);
    return std::min(cy, w->widget->sizeHint().height());
}

}  // namespace ui
