// SCROLLBAR: a scroll bar control (SB_CTL), horizontal or with SBS_VERT
// vertical.  The user's clicks, drags and keys are reported to the parent in
// WM_HSCROLL/WM_VSCROLL, each action but a drag's tracking followed by
// SB_ENDSCROLL; the thumb then goes back to the position the program set, so
// only the program moves it.  Also the scroll position functions for SB_CTL
// (and GetScrollPos of a multiline edit's SB_VERT).
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionSlider>
#include <algorithm>

#include "platform/ui/controls/common.h"

namespace ui {

namespace {

UINT ScrollMessage(const Wnd *w) { return (w->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL; }

LPARAM ScrollParam(int pos, HWND h) { return MAKELPARAM((WORD)pos, (WORD)(uintptr_t)h); }

// The slider's actions and the scroll codes they are reported as.
const struct {
    int action;
    int code;
} kActionCodes[] = {
    {QAbstractSlider::SliderSingleStepSub, SB_LINEUP}, {QAbstractSlider::SliderSingleStepAdd, SB_LINEDOWN},
    {QAbstractSlider::SliderPageStepSub, SB_PAGEUP},   {QAbstractSlider::SliderPageStepAdd, SB_PAGEDOWN},
    {QAbstractSlider::SliderToMinimum, SB_TOP},        {QAbstractSlider::SliderToMaximum, SB_BOTTOM},
    {QAbstractSlider::SliderMove, SB_THUMBTRACK},
};

// The keys that act as the matching clicks would.
const struct {
    WPARAM vk;
    int code;
} kKeyCodes[] = {
    {VK_LEFT, SB_LINEUP},  {VK_UP, SB_LINEUP},     {VK_RIGHT, SB_LINEDOWN}, {VK_DOWN, SB_LINEDOWN},
    {VK_PRIOR, SB_PAGEUP}, {VK_NEXT, SB_PAGEDOWN}, {VK_HOME, SB_TOP},       {VK_END, SB_BOTTOM},
};

int CodeOfAction(int action) {
    for (const auto &a : kActionCodes)
        if (a.action == action) return a.code;
    return -1;
}

int CodeOfKey(WPARAM vk) {
    for (const auto &k : kKeyCodes)
        if (k.vk == vk) return k.code;
    return -1;
}

// A click or a drag's step.  Each message may destroy the bar: it is looked
// up again after each.
void ActionTriggered(HWND h, QScrollBar *s, int action) {
    Wnd *x = Find(h);
    if (!x) return;
    int code = CodeOfAction(action);
    if (code < 0) return;
    UINT msg = ScrollMessage(x);
    SendMessage(x->parent, msg, (WPARAM)code, ScrollParam(s->sliderPosition(), h));
    if (!(x = Find(h))) return;
    if (code == SB_THUMBTRACK) return;
    SendMessage(x->parent, msg, SB_ENDSCROLL, ScrollParam(x->scrollPos, h));
    if (!(x = Find(h))) return;
    s->setSliderPosition(x->scrollPos);
}

// The end of a drag: where the thumb was let go, then the program's position again.
void SliderReleased(HWND h, QScrollBar *s) {
    Wnd *x = Find(h);
    if (!x) return;
    UINT msg = ScrollMessage(x);
    SendMessage(x->parent, msg, SB_THUMBPOSITION, ScrollParam(s->sliderPosition(), h));
    if (!(x = Find(h))) return;
    SendMessage(x->parent, msg, SB_ENDSCROLL, ScrollParam(x->scrollPos, h));
    if (!(x = Find(h))) return;
    QSignalBlocker block(s);
    s->setSliderPosition(x->scrollPos);
    s->setValue(x->scrollPos);
}

// The style marks no focus on a scroll bar, so a keyboard user could not see
// that Tab had reached it: once the focus came by the keyboard the thumb gets
// a focus frame, as buttons and boxes do.
class ScrollBar : public QScrollBar {
  public:
    using QScrollBar::QScrollBar;

  protected:
    void paintEvent(QPaintEvent *e) override {
        QScrollBar::paintEvent(e);
        if (!ShowsKeyboardFocus(this)) return;
        QStyleOptionSlider bar;
        initStyleOption(&bar);
        QRect thumb = style()->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider, this);
        if (thumb.isEmpty()) thumb = rect();
        PaintFocusFrame(this, thumb.adjusted(2, 2, -2, -2));
    }
};

Wnd *ScrollBarOf(HWND h, int bar) {
    Wnd *w = Find(h);
    if (!w || bar != SB_CTL || w->kind != Kind::ScrollBar) return nullptr;
    return w;
}

}  // namespace

QWidget *CreateScrollBar(Wnd *w, QWidget *parent) {
    HWND h = w->h;
    auto *s = new ScrollBar((w->style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
    s->setRange(0, 100);
    s->setPageStep(10);
    s->setFocusPolicy((w->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::NoFocus);
    w->scrollMin = 0;
    w->scrollMax = 100;
    QObject::connect(s, &QAbstractSlider::actionTriggered, [h, s](int action) { ActionTriggered(h, s, action); });
    QObject::connect(s, &QAbstractSlider::sliderReleased, [h, s] { SliderReleased(h, s); });
    return s;
}

LRESULT CALLBACK ScrollBarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd *w = Find(h);
    if (!w) return 0;
    switch (msg) {
    case SBM_SETPOS: return SetScrollPos(h, SB_CTL, (int)wParam, (BOOL)lParam);
    case SBM_GETPOS: return GetScrollPos(h, SB_CTL);
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: return SetScrollRange(h, SB_CTL, (int)wParam, (int)lParam, msg == SBM_SETRANGEREDRAW);
    case SBM_GETRANGE: return GetScrollRange(h, SB_CTL, (int *)wParam, (int *)lParam);
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
        int code = CodeOfKey(wParam);
        if (code < 0 || !qobject_cast<QScrollBar *>(w->widget.data())) break;
        ForgetKey(MSG{h, msg, wParam, lParam, 0, {0, 0}});
        SendMessage(w->parent, ScrollMessage(w), (WPARAM)code, ScrollParam(w->scrollPos, h));
        return 0;
    }
    }
    return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace ui

using namespace ui;

int WINAPI SetScrollPos(HWND h, int bar, int pos, BOOL redraw) {
    Wnd *w = ScrollBarOf(h, bar);
    if (!w) return 0;
    int old = w->scrollPos;
    w->scrollPos = std::clamp(pos, std::min(w->scrollMin, w->scrollMax), std::max(w->scrollMin, w->scrollMax));
    if (auto *s = qobject_cast<QScrollBar *>(w->widget.data())) {
        QSignalBlocker block(s);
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
    if (w && bar == SB_VERT && w->kind == Kind::Edit)
        if (auto *pe = qobject_cast<QPlainTextEdit *>(w->widget.data())) return pe->verticalScrollBar()->value();
    w = ScrollBarOf(h, bar);
    return w ? w->scrollPos : 0;
}

BOOL WINAPI SetScrollRange(HWND h, int bar, int lo, int hi, BOOL redraw) {
    Wnd *w = ScrollBarOf(h, bar);
    if (!w) return FALSE;
    w->scrollMin = lo;
    w->scrollMax = hi;
    w->scrollPos = std::clamp(w->scrollPos, std::min(lo, hi), std::max(lo, hi));
    if (auto *s = qobject_cast<QScrollBar *>(w->widget.data())) {
        QSignalBlocker block(s);
        s->setRange(std::min(lo, hi), std::max(lo, hi));
        s->setPageStep(std::max(1, (std::max(lo, hi) - std::min(lo, hi)) / 10));
        s->setValue(w->scrollPos);
        if (redraw) s->update();
    }
    return TRUE;
}

BOOL WINAPI GetScrollRange(HWND h, int bar, int *lo, int *hi) {
    Wnd *w = ScrollBarOf(h, bar);
    if (!w) return FALSE;
    if (lo) *lo = w->scrollMin;
    if (hi) *hi = w->scrollMax;
    return TRUE;
}
