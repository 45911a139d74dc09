// The predefined controls, each a real Qt widget: BUTTON, STATIC, EDIT,
// COMBOBOX, SCROLLBAR, LISTBOX.  Their window procedure (ControlProc)
// answers the class's messages from the widget's state; the widget's user
// actions become the notifications the parent expects.
//
// Notifications follow the desktop's rules: BN_CLICKED for every click (not
// for BM_SETCHECK); EN_CHANGE for typing and, for single-line edits, also
// for WM_SETTEXT; CBN_SELCHANGE only for the user's choice, not CB_SETCURSEL.
// A scroll bar never moves by itself: it reports the action in WM_HSCROLL
// (WM_VSCROLL for SBS_VERT) and shows the position the program sets.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTimer>
#include <cstring>
#include <strings.h>

#include "platform/ui/core.h"

namespace ui {

namespace {

// A multiline edit filled while it is still hidden (a dialog's report written
// during WM_INITDIALOG) opens at its first line, as a reader starts, and its
// scroll bar with it; the caret stays where the text was added.
class TopOnFirstShow : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject *obj, QEvent *ev) override {
        if (ev->type() == QEvent::Show) {
            auto *pe = qobject_cast<QPlainTextEdit *>(obj);
            // Works once: the first show takes the filter off, so showing the edit again later
            // leaves its scroll position alone.
            obj->removeEventFilter(this);
            deleteLater();
            // After the edit's own first showing, which brings the caret into view.
            if (pe) QTimer::singleShot(0, pe, [pe] { pe->verticalScrollBar()->setValue(0); });
        }
        // The event goes on to the edit, which still has to handle its own showing.
        return false;
    }
};

// Sends and does not post, so the parent's handler has run by the time this returns. It may have
// destroyed w, and callers must not touch w afterwards without a fresh Find. The control's id
// travels in wParam, its handle and the code in the low and high words of lParam.
void Notify(Wnd *w, UINT code) {
    if (!Find(w->parent)) return;
    SendMessage(w->parent, WM_COMMAND, (WPARAM)w->id, MAKELPARAM((WORD)(uintptr_t)w->h, code));
}

UINT ButtonType(const Wnd *w) { return w->style & BS_TYPEMASK; }

bool IsRadio(const Wnd *w) {
    return w->kind == Kind::Button && (ButtonType(w) == BS_RADIOBUTTON || ButtonType(w) == BS_AUTORADIOBUTTON);
}

// The radio buttons of w's group: siblings in z-order from the previous
// WS_GROUP control up to the next one.
std::vector<Wnd *> RadioGroup(Wnd *w) {
    // With siblings A (WS_GROUP), B, C (WS_GROUP) and D, all radio buttons, B yields A and B, and
    // D yields C and D. Other controls in between are passed over but do not end the group.
    std::vector<Wnd *> sib = Children(w->parent);
    auto it = std::find(sib.begin(), sib.end(), w);
    // A window missing from its parent's list forms a group of its own.
    if (it == sib.end()) return {w};
    auto first = it;
    while (first != sib.begin() && !((*first)->style & WS_GROUP)) --first;
    std::vector<Wnd *> out;
    for (auto p = first; p != sib.end(); ++p) {
        // The group's first control usually carries WS_GROUP itself and must not end the walk it
        // starts.
        if (p != first && ((*p)->style & WS_GROUP)) break;
        if (IsRadio(*p)) out.push_back(*p);
    }
    return out;
}

// Records the state and shows it without a signal. State 2 is the partly checked one of a check
// box; for other buttons each value but 0 means on. The record is kept even when there is no
// button widget to show it.
void SetButtonCheck(Wnd *w, int state) {
    w->check = state;
    auto *b = qobject_cast<QAbstractButton *>(w->widget.data());
    if (!b) return;
    QSignalBlocker block(b);
    if (auto *cb = qobject_cast<QCheckBox *>(b)) cb->setCheckState(state == 2 ? Qt::PartiallyChecked : state ? Qt::Checked : Qt::Unchecked);
    else b->setChecked(state != 0);
}

// Runs after Qt has already changed the widget for the click. Automatic types take their new state
// from the widget, while the others undo Qt's change. The handle is looked up anew because a
// signal may come when the window is gone.
void ButtonClicked(HWND h) {
    Wnd *w = Find(h);
    if (!w) return;
    auto *b = qobject_cast<QAbstractButton *>(w->widget.data());
    switch (ButtonType(w)) {
    case BS_AUTOCHECKBOX: w->check = b->isChecked() ? 1 : 0; break;
    case BS_AUTO3STATE: {
        auto *cb = qobject_cast<QCheckBox *>(b);
        w->check = cb->checkState() == Qt::PartiallyChecked ? 2 : cb->isChecked() ? 1 : 0;
        break;
    }
    case BS_AUTORADIOBUTTON:
        // Qt's own exclusivity is switched off for these buttons, so the rest of the group is
        // cleared here.
        for (Wnd *r : RadioGroup(w)) SetButtonCheck(r, r == w ? 1 : 0);
        break;
    case BS_CHECKBOX:
    case BS_3STATE:
    // A BS_CHECKBOX with check 0 has just been ticked by Qt. Writing the recorded 0 back clears
    // the tick, and it returns only if the parent answers BN_CLICKED with BM_SETCHECK.
    case BS_RADIOBUTTON: SetButtonCheck(w, w->check); break;   // the program decides
    default: break;
    }
    // Comes last, once the new state can be read, and because w may not survive it.
    Notify(w, BN_CLICKED);
}

void ApplyEditBorder(Wnd *w) {
    if (auto *le = qobject_cast<QLineEdit *>(w->widget.data())) {
        // The client edge wins when both border styles are set. The style sheet is emptied as
        // well, or a thin border set before would stay.
        if (w->exStyle & WS_EX_CLIENTEDGE) {
            le->setFrame(true);
            le->setStyleSheet(QString());
        } else if (w->style & WS_BORDER) {
            le->setFrame(true);
            // A line edit is no QFrame and has no line style to choose, so the thin border is
            // drawn by a style sheet.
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

// Qt's documents break lines with "\n" alone. ReadText makes the opposite change when the text is
// read back.
QString ToWidgetText(const std::string &s) {
    QString q = QString::fromUtf8(s.c_str());
    q.replace("\r\n", "\n");
    return q;
}

// Searches from the item after the given one and wraps round, trying the given one last: with
// three items and after 1 the order is 2, 0, 1. An inexact search matches beginnings, so "so"
// finds "Song". An empty list never enters the loop, which keeps the remainder by n from dividing
// by zero.
int ComboFind(QComboBox *c, int after, const char *text, bool exact) {
    if (!text) return CB_ERR;
    int n = c->count();
    size_t len = strlen(text);
    for (int k = 0; k < n; ++k) {
        int i = (after + 1 + k) % n;
        // A negative start means from the top. For -1 the formula gives that anyway, but lower
        // values would yield negative indexes.
        if (after < 0) i = k;
        QByteArray item = c->itemText(i).toUtf8();
        bool match = exact ? strcasecmp(item.constData(), text) == 0
                           : strncasecmp(item.constData(), text, len) == 0;
        if (match) return i;
    }
    return CB_ERR;
}

// Returns the length in UTF-8 bytes without the terminator, while one byte more is written. The
// caller's buffer must therefore hold the length reported by CB_GETLBTEXTLEN or LB_GETTEXTLEN plus
// one.
int CopyOut(const QString &s, LPSTR out) {
    QByteArray b = s.toUtf8();
    if (out) std::memcpy(out, b.constData(), b.size() + 1);
    return (int)b.size();
}

}  // namespace

// "Save && &Quit" becomes "Save & Quit": a doubled mark leaves one, a single mark goes. The
// control characters around a second mnemonic go too, but the text between them stays.
std::string StripMnemonic(const std::string &text, bool keep) {
    if (keep) return text;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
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
    // Single and doubled "&" pass through unchanged, since Qt reads them the same way in buttons
    // and menus.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1E' && i + 1 < text.size()) {
            out += '&';
            out += text[i + 1];
            size_t j = text.find('\x1F', i + 2);
            size_t close = text.find(')', i + 2);
            if (j != std::string::npos && (close == std::string::npos || j < close)) {
                // Stops one short of the ")" so that the loop's own step lands on it and copies
                // it. Without a closing bracket the rest of the text is dropped.
                i = close == std::string::npos ? text.size() - 1 : close - 1;
            } else {
                // With no \x1F before the bracket only the letter has been used up, and the text
                // after it is copied as usual.
                ++i;
            }
            continue;
        }
        if (text[i] == '\x1F') continue;
        out += text[i];
    }
    return QString::fromUtf8(out.c_str());
}

// A static's text as its label shows it.  The letter after a single "&" is
// underlined, as a button's mnemonic is: the label is then rich text, the
// rest escaped and its spaces and line breaks kept.
static QString LabelText(const std::string &text, bool noPrefix, bool *rich) {
    *rich = false;
    if (!noPrefix) {
        size_t at = std::string::npos;
        // Looks for the first "&" that is not doubled. In "R&&D &Open" the pair is skipped and the
        // mark at 5 is found, giving "R&amp;D <u>O</u>pen". An "&" at the very end has no letter
        // to underline and does not count.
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
            QString rest = QString::fromUtf8(StripMnemonic(text.substr(at), false).c_str());
            // A character outside the basic plane takes two QChars, and cutting between them would
            // break it.
            int len = rest.size() > 0 && rest[0].isHighSurrogate() ? 2 : 1;
            QString html = before.toHtmlEscaped() + "<u>" + rest.left(len).toHtmlEscaped() + "</u>" +
                           rest.mid(len).toHtmlEscaped();
            // Done after the escaping, which would otherwise turn the tags into visible text. The
            // pair goes first so that "\r\n" gives one break and not a break after a stray "\r".
            html.replace("\r\n", "<br>").replace("\n", "<br>");
            *rich = true;
            return "<span style=\"white-space:pre-wrap\">" + html + "</span>";
        }
    }
    return QString::fromUtf8(StripMnemonic(text, noPrefix).c_str()).replace("\r\n", "\n");
}

// Builds the widget for the window's kind and style, then joins the two. The signal handlers
// capture the handle and not w, and look it up each time, because the window can be destroyed by
// any message they send.
QWidget *CreateControlWidget(Wnd *w, QWidget *parent) {
    QWidget *q = nullptr;
    HWND h = w->h;
    switch (w->kind) {
    case Kind::Button: {
        UINT type = ButtonType(w);
        if (type == BS_GROUPBOX) {
            auto *g = new QGroupBox(parent);
            // The controls a group box frames are its siblings, not its children, so it must let
            // clicks through to them.
            g->setAttribute(Qt::WA_TransparentForMouseEvents);
            g->setFocusPolicy(Qt::NoFocus);
            q = g;
            break;
        }
        QAbstractButton *b;
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE) {
            auto *cb = new QCheckBox(parent);
            cb->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
            b = cb;
        } else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
            auto *rb = new QRadioButton(parent);
            // Qt would treat all radio buttons under one parent as a single group and ignore
            // WS_GROUP. ButtonClicked clears the right ones.
            rb->setAutoExclusive(false);
            b = rb;
        } else {
            auto *pb = new QPushButton(parent);
            // In a dialog Qt would let each focused push button become the default. Here the style
            // decides, at creation and through BM_SETSTYLE.
            pb->setAutoDefault(false);
            pb->setDefault(type == BS_DEFPUSHBUTTON);
            b = pb;
        }
        // Qt emits clicked for the mouse, the keyboard and click(), so BM_CLICK takes this same
        // path. A state set by BM_SETCHECK does not.
        QObject::connect(b, &QAbstractButton::clicked, [h] { ButtonClicked(h); });
        q = b;
        break;
    }
    case Kind::Static: {
        UINT type = w->style & SS_TYPEMASK;
        if (type == SS_ICON) {
            auto *l = new QLabel(parent);
            // The text of an icon static names its icon resource, which is why ApplyText does not
            // show it. If that icon cannot be loaded, the stock application icon takes its place.
            HICON icon = LoadIcon(w->instance, w->text.c_str());
            if (!icon) icon = LoadIcon(nullptr, IDI_APPLICATION);
            l->setPixmap(IconOf(icon).pixmap(32, 32));
            q = l;
        } else if (type >= SS_BLACKRECT && type <= SS_WHITEFRAME) {
            auto *f = new QFrame(parent);
            bool filled = type <= SS_WHITERECT;
            int color = (type == SS_BLACKRECT || type == SS_BLACKFRAME) ? COLOR_WINDOWFRAME
                        : (type == SS_GRAYRECT || type == SS_GRAYFRAME) ? COLOR_BTNSHADOW
                                                                        : COLOR_WINDOW;
            QPalette pal = f->palette();
            pal.setColor(QPalette::Window, SysColor(color));
            pal.setColor(QPalette::WindowText, SysColor(color));
            f->setPalette(pal);
            f->setAutoFillBackground(filled);
            if (!filled) f->setFrameStyle(QFrame::Box | QFrame::Plain);
            q = f;
        } else if (type == SS_ETCHEDHORZ || type == SS_ETCHEDVERT || type == SS_ETCHEDFRAME) {
            auto *f = new QFrame(parent);
            f->setFrameStyle((type == SS_ETCHEDHORZ ? QFrame::HLine : type == SS_ETCHEDVERT ? QFrame::VLine : QFrame::Box) |
                             QFrame::Sunken);
            q = f;
        } else {
            auto *l = new QLabel(parent);
            Qt::Alignment a = Qt::AlignTop;
            a |= type == SS_CENTER ? Qt::AlignHCenter : type == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
            l->setAlignment(a);
            // These three styles wrap at the label's width; the remaining text styles keep their
            // lines as they are.
            l->setWordWrap(type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT);
            // Without this Qt guesses the format and could take a text with tags in it for markup.
            // ApplyText switches to rich text only for what LabelText has escaped.
            l->setTextFormat(Qt::PlainText);
            if (w->style & SS_SUNKEN) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            q = l;
        }
        break;
    }
    case Kind::Edit: {
        if (w->style & ES_MULTILINE) {
            auto *e = new QPlainTextEdit(parent);
            e->setReadOnly(w->style & ES_READONLY);
            e->setVerticalScrollBarPolicy((w->style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            e->setHorizontalScrollBarPolicy((w->style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            // An edit that may scroll sideways keeps long lines whole; otherwise they wrap at its
            // width.
            bool wrap = !(w->style & (ES_AUTOHSCROLL | WS_HSCROLL));
            e->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
            // Tab moves to the next control unless the edit has ES_WANTRETURN, in which case Tab
            // is typed into the text.
            e->setTabChangesFocus(!(w->style & ES_WANTRETURN));
            // Fires for the program's changes as well as for typing, so code that must stay quiet,
            // such as ApplyText, blocks the signals first.
            QObject::connect(e, &QPlainTextEdit::textChanged, [h] {
                if (Wnd *x = Find(h)) Notify(x, EN_CHANGE);
            });
            q = e;
        } else {
            auto *e = new QLineEdit(parent);
            e->setReadOnly(w->style & ES_READONLY);
            if (w->style & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
            e->setAlignment((w->style & ES_RIGHT) ? Qt::AlignRight : (w->style & ES_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft);
            // Allows digits alone, or nothing at all, when typing. The edit is the validator's
            // parent and deletes it.
            if (w->style & ES_NUMBER) e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
            QObject::connect(e, &QLineEdit::textChanged, [h] {
                if (Wnd *x = Find(h)) Notify(x, EN_CHANGE);
            });
            q = e;
        }
        break;
    }
    case Kind::Combo: {
        auto *c = new QComboBox(parent);
        UINT type = w->style & 3;
        c->setEditable(type == CBS_DROPDOWN || type == CBS_SIMPLE);
        // Otherwise Enter in the edit field would add the typed text to the list as a new item.
        c->setInsertPolicy(QComboBox::NoInsert);
        // Qt emits activated for a choice by the user, even of the item already selected, and not
        // when the program sets the index.
        QObject::connect(c, QOverload<int>::of(&QComboBox::activated), [h](int) {
            if (Wnd *x = Find(h)) Notify(x, CBN_SELCHANGE);
        });
        if (c->isEditable()) {
            QObject::connect(c, &QComboBox::editTextChanged, [h](const QString &) {
                if (Wnd *x = Find(h)) Notify(x, CBN_EDITCHANGE);
            });
        }
        q = c;
        break;
    }
    case Kind::ScrollBar: {
        auto *s = new QScrollBar((w->style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
        // Qt's range and the window's own scrollMin and scrollMax start out equal; SetScrollRange
        // later changes both together.
        s->setRange(0, 100);
        s->setPageStep(10);
        s->setFocusPolicy((w->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::NoFocus);
        w->scrollMin = 0;
        w->scrollMax = 100;
        // At this point Qt has moved the slider position but not yet the value, so the move can
        // still be taken back. From 40, a page down proposes 50 and sends SB_PAGEDOWN with 50. If
        // the parent calls SetScrollPos with 50, the thumb settles there; if it does nothing,
        // scrollPos is still 40 and the thumb returns.
        QObject::connect(s, &QAbstractSlider::actionTriggered, [h, s](int action) {
            Wnd *x = Find(h);
            if (!x) return;
            int code;
            switch (action) {
            case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
            case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
            case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
            case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
            case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
            case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
            case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
            default: return;
            }
            int pos = s->sliderPosition();
            UINT msg = (x->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
            SendMessage(x->parent, msg, (WPARAM)code, MAKELPARAM((WORD)pos, (WORD)(uintptr_t)h));
            // The parent may have destroyed the scroll bar while handling the message, so neither
            // x nor s may be used before the handle is found again.
            if (!(x = Find(h))) return;
            // A drag goes on after this message. Its end is reported by the sliderReleased
            // handler, and putting the thumb back now would pull it from under the mouse.
            if (code != SB_THUMBTRACK) {
                SendMessage(x->parent, msg, SB_ENDSCROLL, MAKELPARAM((WORD)x->scrollPos, (WORD)(uintptr_t)h));
                if (!(x = Find(h))) return;
                s->setSliderPosition(x->scrollPos);   // only the program moves the thumb
            }
        });
        // Ends a drag: the final position is sent first, then SB_ENDSCROLL with whatever position
        // the program has set by then. The thumb goes to that position, so a program that ignores
        // the drag sees it jump back.
        QObject::connect(s, &QAbstractSlider::sliderReleased, [h, s] {
            Wnd *x = Find(h);
            if (!x) return;
            UINT msg = (x->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
            SendMessage(x->parent, msg, SB_THUMBPOSITION, MAKELPARAM((WORD)s->sliderPosition(), (WORD)(uintptr_t)h));
            if (!(x = Find(h))) return;
            SendMessage(x->parent, msg, SB_ENDSCROLL, MAKELPARAM((WORD)x->scrollPos, (WORD)(uintptr_t)h));
            if (!(x = Find(h))) return;
            // Setting the slider position can itself raise actionTriggered, which would reach the
            // parent as another SB_THUMBTRACK.
            QSignalBlocker block(s);
            s->setSliderPosition(x->scrollPos);
            s->setValue(x->scrollPos);
        });
        q = s;
        break;
    }
    case Kind::ListBox: {
        auto *l = new QListWidget(parent);
        // This signal comes from the mouse, so LB_SETCURSEL sends no notification. Without
        // LBS_NOTIFY the parent is not told of clicks either.
        QObject::connect(l, &QListWidget::itemClicked, [h](QListWidgetItem *) {
            Wnd *x = Find(h);
            if (x && (x->style & LBS_NOTIFY)) Notify(x, LBN_SELCHANGE);
        });
        q = l;
        break;
    }
    default: q = new QWidget(parent); break;
    }
    q->setProperty("keldap_hwnd", (qulonglong)(uintptr_t)h);
    // Statics and group boxes take no focus, and the scroll bar's policy was set above. The other
    // kinds without WS_TABSTOP can still be focused by a click, but Tab skips them.
    if (w->kind != Kind::Static && !(w->kind == Kind::Button && ButtonType(w) == BS_GROUPBOX) &&
        w->kind != Kind::ScrollBar)
        q->setFocusPolicy((w->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    // Must precede the two calls below, which reach the widget through w.
    w->widget = q;
    ApplyEditBorder(w);
    {
        // The first text is not a change the parent should hear of, so no EN_CHANGE or
        // CBN_EDITCHANGE goes out during creation.
        QSignalBlocker block(q);
        ApplyText(w);
    }
    return q;
}

// Carries w->text to the widget, in the form each class shows it; ReadText goes the other way. A
// top-level window has its text as the title of its frame.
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
            // The format is set before the text so that the label reads the new text the right
            // way, also when it changes from a text with a mnemonic to one without.
            l->setTextFormat(rich ? Qt::RichText : Qt::PlainText);
            l->setText(text);
        }
    } else if (auto *e = qobject_cast<QLineEdit *>(q)) {
        QString t = QString::fromUtf8(w->text.c_str());
        // Setting the same text again would still drop the selection and the undo history and move
        // the cursor to the end.
        if (e->text() != t) e->setText(t);
    } else if (auto *pe = qobject_cast<QPlainTextEdit *>(q)) {
        // A multiline edit sends no EN_CHANGE for WM_SETTEXT.
        QSignalBlocker block(pe);
        pe->setPlainText(ToWidgetText(w->text));
    } else if (auto *c = qobject_cast<QComboBox *>(q)) {
        // A combo box without an edit field shows its selected item, so its window text has
        // nowhere to go.
        if (c->isEditable()) c->setEditText(QString::fromUtf8(w->text.c_str()));
    }
}

// What the user types or picks lives in the widget, so for edits and combo boxes the widget is
// asked and not w->text. The other classes answer with the stored text.
std::string ReadText(Wnd *w) {
    QWidget *q = w->widget;
    if (!w->topLevel && q) {
        if (auto *e = qobject_cast<QLineEdit *>(q)) return e->text().toStdString();
        if (auto *pe = qobject_cast<QPlainTextEdit *>(q)) {
            QString t = pe->toPlainText();
            // Gives the program the line ends it expects, so "a\nb" comes back one byte longer
            // than the widget holds it.
            t.replace("\n", "\r\n");
            return t.toStdString();
        }
        if (auto *c = qobject_cast<QComboBox *>(q)) {
            if (c->isEditable() || c->currentIndex() >= 0) return c->currentText().toStdString();
            // With nothing selected a plain drop-down list reads as empty and does not fall back
            // to w->text.
            return std::string();
        }
    }
    return w->text;
}

void ApplyFont(Wnd *w, HFONT font) {
    w->font = font;
    if (!w->widget) return;
    if (font) w->widget->setFont(FontOf(font));
    else w->widget->setFont(QFont());
    if (w->kind == Kind::Combo) {
        QRect g = w->widget->geometry();
        // A combo box's height follows its font, so it is worked out again from the height first
        // asked for. The height it has now may already have been cut to the old font.
        w->widget->setGeometry(g.x(), g.y(), g.width(), ControlHeight(w, w->widget->property("keldap_cy").toInt()));
    }
}

// The height a program gives a combo box includes the opened list, while the widget is only the
// closed box. Asked for 120 with a size hint of 24, it gets 24. The 120 is kept as a property, so
// that a larger font with a hint of 30 can later raise it to 30.
int ControlHeight(const Wnd *w, int cy) {
    if (w->kind != Kind::Combo || !w->widget) return cy;
    w->widget->setProperty("keldap_cy", cy);
    return std::min(cy, w->widget->sizeHint().height());
}

// A message answered here returns from inside its case; a case left by break ends in
// DefWindowProc. The casts give null for a missing widget or one of another class, so each use is
// tested first.
LRESULT CALLBACK ControlProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd *w = Find(h);
    if (!w) return 0;
    QWidget *q = w->widget;
    switch (w->kind) {
    case Kind::Button: {
        auto *b = qobject_cast<QAbstractButton *>(q);
        switch (msg) {
        // Radio buttons and the types whose state the program sets answer from w->check, as does a
        // button without a widget. Automatic check boxes answer from the widget, with 2 for partly
        // checked, and push buttons give 0.
        case BM_GETCHECK: return IsRadio(w) || ButtonType(w) == BS_CHECKBOX || ButtonType(w) == BS_3STATE || !b ? w->check : (qobject_cast<QCheckBox *>(b) ? (qobject_cast<QCheckBox *>(b)->checkState() == Qt::PartiallyChecked ? 2 : b->isChecked()) : 0);
        case BM_SETCHECK:
            SetButtonCheck(w, (int)wParam);
            return 0;
        // The check state fills the low bits and the flags are added above it: a checked box with
        // the focus gives 1 | 8 = 9.
        case BM_GETSTATE: return (b && b->isDown() ? BST_PUSHED : 0) | (int)SendMessage(h, BM_GETCHECK, 0, 0) | (q && q->hasFocus() ? BST_FOCUS : 0);
        case BM_SETSTATE:
            if (b) b->setDown(wParam != 0);
            return 0;
        case BM_SETSTYLE:
            // Replaces the type bits and keeps the rest of the style. The widget stays the class
            // it was created as, so this serves to move the default mark between push buttons, not
            // to turn one into a check box.
            w->style = (w->style & ~BS_TYPEMASK) | ((DWORD)wParam & BS_TYPEMASK);
            if (auto *pb = qobject_cast<QPushButton *>(q)) pb->setDefault(ButtonType(w) == BS_DEFPUSHBUTTON);
            return 0;
        case BM_CLICK:
            // Ends in ButtonClicked and the parent's handler, which may destroy this window, so
            // nothing is touched after it.
            if (b && b->isEnabled()) b->click();
            return 0;
        // Tells the dialog manager what kind of button this is. The two push button codes let it
        // see which one is the default now, after any BM_SETSTYLE.
        case WM_GETDLGCODE: {
            UINT t = ButtonType(w);
            if (t == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            if (t == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
            if (IsRadio(w)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
            if (t == BS_GROUPBOX) return DLGC_STATIC;
            return DLGC_BUTTON;
        }
        }
        break;
    }
    case Kind::Edit: {
        auto *le = qobject_cast<QLineEdit *>(q);
        auto *pe = qobject_cast<QPlainTextEdit *>(q);
        switch (msg) {
        case EM_LIMITTEXT:
            w->limit = (int)wParam;
            // Zero asks for the default limit, which for a line edit is 32767 characters.
            if (le) le->setMaxLength(wParam ? (int)wParam : 32767);
            return 0;
        case EM_REPLACESEL: {
            QString t = ToWidgetText(lParam ? (const char *)lParam : "");
            if (le) le->insert(t);
            if (pe) {
                // textCursor returns a copy. Inserting through it changes the document and
                // replaces any selection, but the edit's own caret moves only once the copy is set
                // back.
                QTextCursor c = pe->textCursor();
                c.insertText(t);
                pe->setTextCursor(c);
                if (pe->isVisible()) {
                    pe->ensureCursorVisible();
                } else if (!pe->property("keldap_top_on_show").toBool()) {
                    // The mark keeps a report written in many pieces from installing one filter
                    // per piece. It is not cleared, so the jump to the top happens for the first
                    // showing alone.
                    pe->setProperty("keldap_top_on_show", true);
                    // The edit is the filter's parent, so the filter goes with it even if the edit
                    // is never shown.
                    pe->installEventFilter(new TopOnFirstShow(pe));
                }
            }
            return 0;
        }
        case EM_SETSEL: {
            int start = (int)(intptr_t)wParam, end = (int)lParam;
            if (le) {
                if (start < 0) le->deselect();
                else {
                    int n = (int)le->text().size();
                    // A negative end, or one past the text, means the end of the text: 0 and -1
                    // select everything.
                    if (end < 0 || end > n) end = n;
                    // Qt wants a start and a length. In a text of 5 characters, 1 and 4 give start
                    // 1 and length 3; a start past the text is pulled back to its end.
                    le->setSelection(std::min(start, n), end - std::min(start, n));
                }
            }
            if (pe) {
                QTextCursor c = pe->textCursor();
                // The count includes the separator that closes the last paragraph, which is not
                // part of the text.
                int n = pe->document()->characterCount() - 1;
                if (start < 0) c.clearSelection();
                else {
                    if (end < 0 || end > n) end = n;
                    // The first call places both anchor and caret; the second moves the caret
                    // alone, and what lies between them is selected.
                    c.setPosition(std::min(start, n));
                    c.setPosition(end, QTextCursor::KeepAnchor);
                }
                pe->setTextCursor(c);
            }
            return 0;
        }
        case EM_GETSEL: {
            int s = 0, e = 0;
            if (le) {
                // Qt reports -1 as the start when nothing is selected, so the caret then serves as
                // both ends.
                s = le->hasSelectedText() ? le->selectionStart() : le->cursorPosition();
                e = le->hasSelectedText() ? s + (int)le->selectedText().size() : s;
            }
            if (pe) {
                s = pe->textCursor().selectionStart();
                e = pe->textCursor().selectionEnd();
            }
            if (wParam) *(DWORD *)wParam = (DWORD)s;
            if (lParam) *(DWORD *)lParam = (DWORD)e;
            // The return value has 16 bits for each end, while the two optional pointers receive
            // the full numbers.
            return MAKELONG(s, e);
        }
        case EM_SETREADONLY:
            if (le) le->setReadOnly(wParam != 0);
            if (pe) pe->setReadOnly(wParam != 0);
            // The style bit follows the widget, so that code reading the window's style sees the
            // present state.
            if (wParam) w->style |= ES_READONLY;
            else w->style &= ~ES_READONLY;
            return TRUE;
        // Lines here are the document's paragraphs: one that wraps over three rows counts once,
        // both here and in EM_GETFIRSTVISIBLELINE.
        case EM_GETLINECOUNT: return pe ? pe->document()->blockCount() : 1;
        case EM_GETFIRSTVISIBLELINE: return pe ? pe->cursorForPosition(QPoint(0, 0)).blockNumber() : 0;
        case EM_SCROLLCARET:
            if (pe) pe->ensureCursorVisible();
            return TRUE;
        case EM_GETMODIFY: return le ? le->isModified() : pe ? pe->document()->isModified() : 0;
        case EM_SETMODIFY:
            if (le) le->setModified(wParam != 0);
            if (pe) pe->document()->setModified(wParam != 0);
            return 0;
        case EM_LINESCROLL:
            // The scroll bar of a QPlainTextEdit counts in lines, so the amount is added as it is.
            // A negative one scrolls up, and Qt stops at either end.
            if (pe) pe->verticalScrollBar()->setValue(pe->verticalScrollBar()->value() + (int)lParam);
            return TRUE;
        case EM_CANUNDO: return le ? le->isUndoAvailable() : pe ? pe->document()->isUndoAvailable() : 0;
        case EM_UNDO:
            if (le) le->undo();
            if (pe) pe->undo();
            return TRUE;
        // A multiline edit asks for all keys, so that the dialog does not act on Enter itself.
        case WM_GETDLGCODE: return DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS | (pe ? DLGC_WANTALLKEYS : 0);
        case WM_SETFOCUS:
            // Tabbing into an edit selects its text, as the dialog manager does.
            if (le) le->selectAll();
            break;
        }
        break;
    }
    case Kind::Combo: {
        auto *c = qobject_cast<QComboBox *>(q);
        if (!c) break;
        switch (msg) {
        case CB_ADDSTRING: {
            QString t = QString::fromUtf8(lParam ? (const char *)lParam : "");
            int at = c->count();
            if (w->style & CBS_SORT) {
                // Passes items that compare equal, so a duplicate lands after those already there:
                // "bass" added to "Bass" and "Flute" goes to index 1.
                at = 0;
                while (at < c->count() && QString::compare(c->itemText(at), t, Qt::CaseInsensitive) <= 0) ++at;
            }
            QSignalBlocker block(c);
            // Qt selects the first item added to an empty combo box. A box that had no selection
            // is therefore set back to none.
            int keep = c->currentIndex();
            c->insertItem(at, t);
            // itemData runs parallel to the items, so each insertion, removal or clearing must
            // change both at the same index. New entries start at 0.
            w->itemData.insert(w->itemData.begin() + std::min<size_t>(at, w->itemData.size()), 0);
            if (keep < 0) c->setCurrentIndex(-1);
            return at;
        }
        case CB_INSERTSTRING: {
            int at = (int)(intptr_t)wParam;
            // An index of -1, or one past the end, appends. No sorting is done here, even with
            // CBS_SORT.
            if (at < 0 || at > c->count()) at = c->count();
            QSignalBlocker block(c);
            int keep = c->currentIndex();
            c->insertItem(at, QString::fromUtf8(lParam ? (const char *)lParam : ""));
            w->itemData.insert(w->itemData.begin() + std::min<size_t>(at, w->itemData.size()), 0);
            if (keep < 0) c->setCurrentIndex(-1);
            return at;
        }
        case CB_DELETESTRING: {
            int at = (int)wParam;
            if (at < 0 || at >= c->count()) return CB_ERR;
            QSignalBlocker block(c);
            c->removeItem(at);
            if (at < (int)w->itemData.size()) w->itemData.erase(w->itemData.begin() + at);
            return c->count();
        }
        case CB_RESETCONTENT: {
            QSignalBlocker block(c);
            c->clear();
            w->itemData.clear();
            return CB_OKAY;
        }
        case CB_GETCOUNT: return c->count();
        case CB_GETCURSEL: return c->currentIndex() >= 0 ? c->currentIndex() : CB_ERR;
        case CB_SETCURSEL: {
            int i = (int)(intptr_t)wParam;
            // Changing the index of an editable box changes its edit text too, which would reach
            // the parent as CBN_EDITCHANGE.
            QSignalBlocker block(c);
            if (i < 0 || i >= c->count()) {
                // An index outside the list clears the selection and returns CB_ERR, also when the
                // program clears it on purpose with -1.
                c->setCurrentIndex(-1);
                return CB_ERR;
            }
            c->setCurrentIndex(i);
            return i;
        }
        case CB_GETLBTEXT: {
            int i = (int)wParam;
            if (i < 0 || i >= c->count()) return CB_ERR;
            return CopyOut(c->itemText(i), (LPSTR)lParam);
        }
        case CB_GETLBTEXTLEN: {
            int i = (int)wParam;
            if (i < 0 || i >= c->count()) return CB_ERR;
            return c->itemText(i).toUtf8().size();
        }
        case CB_FINDSTRING:
        case CB_FINDSTRINGEXACT:
            return ComboFind(c, (int)(intptr_t)wParam, (const char *)lParam, msg == CB_FINDSTRINGEXACT);
        case CB_SELECTSTRING: {
            int i = ComboFind(c, (int)(intptr_t)wParam, (const char *)lParam, false);
            if (i != CB_ERR) {
                // A match is selected quietly, as CB_SETCURSEL does; without one the selection
                // stays as it was.
                QSignalBlocker block(c);
                c->setCurrentIndex(i);
            }
            return i;
        }
        case CB_SETITEMDATA: {
            int i = (int)wParam;
            if (i < 0 || i >= (int)w->itemData.size()) return CB_ERR;
            w->itemData[i] = lParam;
            return CB_OKAY;
        }
        case CB_GETITEMDATA: {
            int i = (int)wParam;
            if (i < 0 || i >= (int)w->itemData.size()) return CB_ERR;
            return w->itemData[i];
        }
        case CB_SHOWDROPDOWN:
            if (wParam) c->showPopup();
            else c->hidePopup();
            return TRUE;
        case CB_GETDROPPEDSTATE: return c->view() && c->view()->isVisible();
        case CB_LIMITTEXT:
            // A box that is not editable has no line edit, and the message then changes nothing.
            if (c->lineEdit()) c->lineEdit()->setMaxLength(wParam ? (int)wParam : 32767);
            return TRUE;
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        }
        break;
    }
    case Kind::ScrollBar: {
        auto *s = qobject_cast<QScrollBar *>(q);
        switch (msg) {
        // These messages go through the public functions, so the stored position, the range and
        // the widget are kept together in one place.
        case SBM_SETPOS: return SetScrollPos(h, SB_CTL, (int)wParam, (BOOL)lParam);
        case SBM_GETPOS: return GetScrollPos(h, SB_CTL);
        case SBM_SETRANGE:
        case SBM_SETRANGEREDRAW: return SetScrollRange(h, SB_CTL, (int)wParam, (int)lParam, msg == SBM_SETRANGEREDRAW);
        case SBM_GETRANGE: return GetScrollRange(h, SB_CTL, (int *)wParam, (int *)lParam);
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        case WM_KEYDOWN: {
            // Arrow and page keys act as the matching clicks would.
            int code = -1;
            switch (wParam) {
            case VK_LEFT: case VK_UP: code = SB_LINEUP; break;
            case VK_RIGHT: case VK_DOWN: code = SB_LINEDOWN; break;
            case VK_PRIOR: code = SB_PAGEUP; break;
            case VK_NEXT: code = SB_PAGEDOWN; break;
            case VK_HOME: code = SB_TOP; break;
            case VK_END: code = SB_BOTTOM; break;
            }
            if (code >= 0 && s) {
                ForgetKey(MSG{h, msg, wParam, lParam, 0, {0, 0}});
                UINT m = (w->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
                // Only tells the parent. The position sent is the present one, and the thumb moves
                // when the parent answers with SetScrollPos.
                SendMessage(w->parent, m, (WPARAM)code, MAKELPARAM((WORD)w->scrollPos, (WORD)(uintptr_t)h));
                return 0;
            }
            break;
        }
        }
        break;
    }
    case Kind::Static:
        if (msg == STM_SETICON || msg == STM_GETICON) {
            if (auto *l = qobject_cast<QLabel *>(q)) {
                if (msg == STM_SETICON) l->setPixmap(IconOf((HICON)wParam).pixmap(32, 32));
            }
            return 0;
        }
        if (msg == WM_GETDLGCODE) return DLGC_STATIC;
        break;
    case Kind::ListBox: {
        auto *l = qobject_cast<QListWidget *>(q);
        if (!l) break;
        switch (msg) {
        case LB_ADDSTRING:
            l->addItem(QString::fromUtf8(lParam ? (const char *)lParam : ""));
            return l->count() - 1;
        case LB_INSERTSTRING: {
            int at = (int)(intptr_t)wParam;
            if (at < 0 || at > l->count()) at = l->count();
            l->insertItem(at, QString::fromUtf8(lParam ? (const char *)lParam : ""));
            return at;
        }
        case LB_DELETESTRING:
            if ((int)wParam < 0 || (int)wParam >= l->count()) return LB_ERR;
            // takeItem removes the item from the list and hands it to the caller, who must delete
            // it.
            delete l->takeItem((int)wParam);
            return l->count();
        case LB_RESETCONTENT: l->clear(); return 0;
        case LB_GETCOUNT: return l->count();
        case LB_SETCURSEL:
            if ((int)(intptr_t)wParam < 0 || (int)wParam >= l->count()) {
                l->setCurrentRow(-1);
                return LB_ERR;
            }
            l->setCurrentRow((int)wParam);
            return (LRESULT)wParam;
        case LB_GETCURSEL: return l->currentRow() >= 0 ? l->currentRow() : LB_ERR;
        case LB_GETTEXT:
            if ((int)wParam < 0 || (int)wParam >= l->count()) return LB_ERR;
            return CopyOut(l->item((int)wParam)->text(), (LPSTR)lParam);
        case LB_GETTEXTLEN:
            if ((int)wParam < 0 || (int)wParam >= l->count()) return LB_ERR;
            return l->item((int)wParam)->text().toUtf8().size();
        }
        break;
    }
    default: break;
    }
    return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace ui

using namespace ui;

int WINAPI SetScrollPos(HWND h, int bar, int pos, BOOL redraw) {
    Wnd *w = Find(h);
    if (!w || bar != SB_CTL || w->kind != Kind::ScrollBar) return 0;
    int old = w->scrollPos;
    // A program may give its range with the larger number first, and std::clamp needs the bounds
    // in order. In a range of 0 to 100, a position of 130 becomes 100.
    w->scrollPos = std::clamp(pos, std::min(w->scrollMin, w->scrollMax), std::max(w->scrollMin, w->scrollMax));
    if (auto *s = qobject_cast<QScrollBar *>(w->widget.data())) {
        // Keeps the program's own move from being reported back to the parent as if the user had
        // scrolled.
        QSignalBlocker block(s);
        // During a drag the thumb follows the mouse and the new position is only recorded; the
        // release handler then puts the thumb there.
        if (!s->isSliderDown()) {
            s->setSliderPosition(w->scrollPos);
            s->setValue(w->scrollPos);
        }
        if (redraw) s->update();
    }
    return old;
}

int WINAPI GetScrollPos(HWND h, int bar) {
    Wnd *w = Find(h);
    // An edit has a vertical bar of its own, whose position is kept by the widget and not in
    // w->scrollPos.
    if (w && bar == SB_VERT && w->kind == Kind::Edit)
        if (auto *pe = qobject_cast<QPlainTextEdit *>(w->widget.data())) return pe->verticalScrollBar()->value();
    if (!w || bar != SB_CTL || w->kind != Kind::ScrollBar) return 0;
    return w->scrollPos;
}

BOOL WINAPI SetScrollRange(HWND h, int bar, int lo, int hi, BOOL redraw) {
    Wnd *w = Find(h);
    if (!w || bar != SB_CTL || w->kind != Kind::ScrollBar) return FALSE;
    // Kept in the order given, so GetScrollRange returns the same two numbers; Qt gets them
    // sorted.
    w->scrollMin = lo;
    w->scrollMax = hi;
    // A position outside the new range is pulled to its nearer end, without a message to the
    // parent.
    w->scrollPos = std::clamp(w->scrollPos, std::min(lo, hi), std::max(lo, hi));
    if (auto *s = qobject_cast<QScrollBar *>(w->widget.data())) {
        QSignalBlocker block(s);
        // The range comes before the value, which Qt would otherwise cut to the old range.
        s->setRange(std::min(lo, hi), std::max(lo, hi));
        // A page is a tenth of the range but at least 1: 0 to 127 gives 12, and 0 to 5 gives 1,
        // where a step of 0 would make page clicks do nothing.
        s->setPageStep(std::max(1, (std::max(lo, hi) - std::min(lo, hi)) / 10));
        s->setValue(w->scrollPos);
        if (redraw) s->update();
    }
    return TRUE;
}

BOOL WINAPI GetScrollRange(HWND h, int bar, int *lo, int *hi) {
    Wnd *w = Find(h);
    if (!w || bar != SB_CTL || w->kind != Kind::ScrollBar) return FALSE;
    // Either pointer may be null when the caller wants one end only. When the call fails, neither
    // is written.
    if (lo) *lo = w->scrollMin;
    if (hi) *hi = w->scrollMax;
    return TRUE;
}
