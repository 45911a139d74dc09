// BUTTON: push buttons, check boxes, radio buttons and group boxes.
//
// The automatic kinds (BS_AUTOCHECKBOX, BS_AUTO3STATE, BS_AUTORADIOBUTTON)
// change their state when clicked, an automatic radio button clearing the
// others of its group; the other kinds show only what the program sets with
// BM_SETCHECK.
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyleOption>
#include <algorithm>
#include <vector>

#include "platform/ui/controls/common.h"

namespace ui {

namespace {

UINT ButtonType(const Wnd *w) { return w->style & BS_TYPEMASK; }

bool IsRadio(const Wnd *w) {
    return w->kind == Kind::Button && (ButtonType(w) == BS_RADIOBUTTON || ButtonType(w) == BS_AUTORADIOBUTTON);
}

bool IsCheckBox(UINT type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}

// The radio buttons of w's group: siblings in z-order from the previous
// WS_GROUP control up to the next one.
std::vector<Wnd *> RadioGroup(Wnd *w) {
    std::vector<Wnd *> sib = Children(w->parent);
    auto it = std::find(sib.begin(), sib.end(), w);
    if (it == sib.end()) return {w};
    auto first = it;
    while (first != sib.begin() && !((*first)->style & WS_GROUP)) --first;
    std::vector<Wnd *> out;
    for (auto p = first; p != sib.end(); ++p) {
        if (p != first && ((*p)->style & WS_GROUP)) break;
        if (IsRadio(*p)) out.push_back(*p);
    }
    return out;
}

// 0 unchecked, 1 checked, 2 indeterminate (three-state boxes).
Qt::CheckState ToCheckState(int state) {
    if (state == 2) return Qt::PartiallyChecked;
    return state ? Qt::Checked : Qt::Unchecked;
}

int FromCheckState(const QCheckBox *cb) {
    if (cb->checkState() == Qt::PartiallyChecked) return 2;
    return cb->isChecked() ? 1 : 0;
}

void SetButtonCheck(Wnd *w, int state) {
    w->check = state;
    auto *b = qobject_cast<QAbstractButton *>(w->widget.data());
    if (!b) return;
    QSignalBlocker block(b);
    if (auto *cb = qobject_cast<QCheckBox *>(b)) cb->setCheckState(ToCheckState(state));
    else b->setChecked(state != 0);
}

// BM_GETCHECK: the state the program set for the kinds it checks itself (and
// for radio buttons, which a click in the group changes); the box's own for
// the automatic check boxes; 0 for a push button.
LRESULT ButtonCheck(const Wnd *w, QAbstractButton *b) {
    UINT type = ButtonType(w);
    if (IsRadio(w) || type == BS_CHECKBOX || type == BS_3STATE || !b) return w->check;
    auto *cb = qobject_cast<QCheckBox *>(b);
    return cb ? FromCheckState(cb) : 0;
}

void ButtonClicked(HWND h) {
    Wnd *w = Find(h);
    if (!w) return;
    auto *b = qobject_cast<QAbstractButton *>(w->widget.data());
    switch (ButtonType(w)) {
    case BS_AUTOCHECKBOX: w->check = b->isChecked() ? 1 : 0; break;
    case BS_AUTO3STATE: w->check = FromCheckState(qobject_cast<QCheckBox *>(b)); break;
    case BS_AUTORADIOBUTTON:
        for (Wnd *r : RadioGroup(w)) SetButtonCheck(r, r == w ? 1 : 0);
        break;
    case BS_CHECKBOX:
    case BS_3STATE:
    case BS_RADIOBUTTON: SetButtonCheck(w, w->check); break;  // the program decides
    default: break;
    }
    Notify(w, BN_CLICKED);
}

UINT ButtonDialogCode(const Wnd *w) {
    UINT type = ButtonType(w);
    if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    if (IsRadio(w)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
    if (type == BS_GROUPBOX) return DLGC_STATIC;
    return DLGC_BUTTON;
}

// The style draws a default button as it draws a focused one, so the focus on
// the default button would not show: once the window marks its focus (the
// keyboard moved it), that button gets the focus frame inside as well.
class PushButton : public QPushButton {
  public:
    using QPushButton::QPushButton;

  protected:
    void paintEvent(QPaintEvent *e) override {
        QPushButton::paintEvent(e);
        PaintDefaultButtonFocus(this);
    }
};

// A group box only frames its neighbours: clicks and the focus pass it by.
QWidget *NewGroupBox(QWidget *parent) {
    auto *g = new QGroupBox(parent);
    g->setAttribute(Qt::WA_TransparentForMouseEvents);
    g->setFocusPolicy(Qt::NoFocus);
    return g;
}

}  // namespace

void PaintDefaultButtonFocus(QPushButton *b) {
    if (!b->isDefault() || !ShowsKeyboardFocus(b)) return;
    QStyleOptionButton button;
    button.initFrom(b);
    button.features = QStyleOptionButton::DefaultButton;
    PaintFocusFrame(b, b->style()->subElementRect(QStyle::SE_PushButtonFocusRect, &button, b));
}

QWidget *CreateButton(Wnd *w, QWidget *parent) {
    UINT type = ButtonType(w);
    if (type == BS_GROUPBOX) return NewGroupBox(parent);
    QAbstractButton *b;
    if (IsCheckBox(type)) {
        auto *cb = new QCheckBox(parent);
        cb->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
        b = cb;
    } else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
        auto *rb = new QRadioButton(parent);
        rb->setAutoExclusive(false);  // the group is ours: siblings between WS_GROUP controls
        b = rb;
    } else {
        auto *pb = new PushButton(parent);
        pb->setAutoDefault(false);
        pb->setDefault(type == BS_DEFPUSHBUTTON);
        b = pb;
    }
    HWND h = w->h;
    QObject::connect(b, &QAbstractButton::clicked, [h] { ButtonClicked(h); });
    TakeFocusByTabStop(w, b);
    return b;
}

LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd *w = Find(h);
    if (!w) return 0;
    QWidget *q = w->widget;
    auto *b = qobject_cast<QAbstractButton *>(q);
    switch (msg) {
    case BM_GETCHECK: return ButtonCheck(w, b);
    case BM_SETCHECK: SetButtonCheck(w, (int)wParam); return 0;
    case BM_GETSTATE: {
        LRESULT state = (int)SendMessage(h, BM_GETCHECK, 0, 0);
        if (b && b->isDown()) state |= BST_PUSHED;
        if (q && q->hasFocus()) state |= BST_FOCUS;
        return state;
    }
    case BM_SETSTATE:
        if (b) b->setDown(wParam != 0);
        return 0;
    case BM_SETSTYLE:
        w->style = (w->style & ~BS_TYPEMASK) | ((DWORD)wParam & BS_TYPEMASK);
        if (auto *pb = qobject_cast<QPushButton *>(q)) pb->setDefault(ButtonType(w) == BS_DEFPUSHBUTTON);
        return 0;
    case BM_CLICK:
        if (b && b->isEnabled()) b->click();
        return 0;
    case WM_GETDLGCODE: return ButtonDialogCode(w);
    }
    return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace ui
