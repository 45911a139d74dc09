// User actions through the widgets, and the end-of-session request.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <cstring>
#include <strings.h>

#include "platform/testing/actions.h"
#include "platform/ui/core.h"
#include "platform/ui/queue.h"

namespace ui {

namespace {

// What a user can reach: shown and enabled, its window too (not behind a modal dialog).
bool Usable(Wnd *w) {
    // The tests run left to right: w may be null and the widget may be gone, so both are checked
    // before they are used. The window's state and the widget's own state must both allow input.
    return w && w->widget && IsWindowVisible(w->h) && IsWindowEnabled(w->h) && w->widget->isEnabled();
}

// Gives the text that a key event carries beside its key code. Shift picks the case of a letter:
// 'C' (0x43) without shift becomes 0x43 - 0x41 + 0x61 = 0x63, 'c'. Digits ignore shift, and a key
// held with ctrl or outside this list carries no text.
QString KeyText(UINT vk, bool shift, bool ctrl) {
    if (ctrl) return QString();
    if (vk >= 'A' && vk <= 'Z') return QChar((char)(shift ? vk : vk - 'A' + 'a'));
    if (vk >= '0' && vk <= '9') return QChar((char)vk);
    if (vk == VK_SPACE) return " ";
    if (vk == VK_RETURN) return "\r";
    if (vk == VK_TAB) return "\t";
    if (vk == VK_ESCAPE) return QChar(0x1B);
    if (vk == VK_BACK) return QChar(8);
    return QString();
}

}  // namespace

bool ActClick(HWND h) {
    Wnd *w = Find(h);
    if (!Usable(w)) return false;
    auto *b = qobject_cast<QAbstractButton *>(w->widget.data());
    if (!b) return false;
    // click() runs the connected handlers before it returns, so a modal dialog opened by one runs
    // its whole loop in here. Neither w nor b is touched afterwards, since a handler may have
    // destroyed the control.
    b->click();
    return true;
}

// Replaces the whole content instead of adding to it, by selecting everything first. A null text
// counts as empty and clears the control.
bool ActTypeText(HWND h, const char *text) {
    Wnd *w = Find(h);
    if (!Usable(w)) return false;
    QString t = QString::fromUtf8(text ? text : "");
    if (auto *le = qobject_cast<QLineEdit *>(w->widget.data())) {
        if (le->isReadOnly()) return false;
        le->selectAll();
        if (t.isEmpty()) le->del();
        else le->insert(t);
        return true;
    }
    if (auto *pe = qobject_cast<QPlainTextEdit *>(w->widget.data())) {
        if (pe->isReadOnly()) return false;
        pe->selectAll();
        // insertPlainText takes the place of the selection. Line ends are reduced to the single
        // newline first, so "a\r\nb" goes in as "a\nb".
        pe->insertPlainText(t.replace("\r\n", "\n"));
        return true;
    }
    if (auto *c = qobject_cast<QComboBox *>(w->widget.data())) {
        // Without a line edit the combo is a plain list, whose entries are chosen through
        // ActSelectCombo.
        if (!c->lineEdit()) return false;
        c->lineEdit()->selectAll();
        c->lineEdit()->insert(t);
        return true;
    }
    return false;
}

bool ActSelectCombo(HWND h, int index) {
    Wnd *w = Find(h);
    if (!Usable(w)) return false;
    auto *c = qobject_cast<QComboBox *>(w->widget.data());
    if (!c || index < 0 || index >= c->count()) return false;
    c->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, the signal Qt keeps for a choice made by the user,
    // so it is emitted by hand. It goes out even when the index was already the current one.
    emit c->activated(index);
    return true;
}

bool ActScroll(HWND h, int code, int pos) {
    Wnd *w = Find(h);
    if (!Usable(w)) return false;
    auto *s = qobject_cast<QScrollBar *>(w->widget.data());
    if (!s) return false;
    switch (code) {
    case SB_LINEUP: s->triggerAction(QAbstractSlider::SliderSingleStepSub); return true;
    case SB_LINEDOWN: s->triggerAction(QAbstractSlider::SliderSingleStepAdd); return true;
    case SB_PAGEUP: s->triggerAction(QAbstractSlider::SliderPageStepSub); return true;
    case SB_PAGEDOWN: s->triggerAction(QAbstractSlider::SliderPageStepAdd); return true;
    case SB_TOP: s->triggerAction(QAbstractSlider::SliderToMinimum); return true;
    case SB_BOTTOM: s->triggerAction(QAbstractSlider::SliderToMaximum); return true;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        // A drag: the thumb follows (THUMBTRACK), the release reports the end (THUMBPOSITION).
        if (code == SB_THUMBTRACK) {
            // The slider must be down before it moves, because Qt emits sliderMoved only while it
            // is pressed.
            s->setSliderDown(true);
            s->setSliderPosition(pos);
        } else {
            // The blocker ends with this branch: the press and the move stay silent, and only the
            // release below is signalled.
            QSignalBlocker block(s);
            s->setSliderDown(true);
            s->setSliderPosition(pos);
        }
        if (code == SB_THUMBTRACK) {
            // Released silently, or each step of a drag would also look like its end.
            QSignalBlocker block(s);
            s->setSliderDown(false);
        } else {
            s->setSliderDown(false);
        }
        return true;
    }
    default: return false;
    }
}

// Without a target the key goes to the tracked focus window, and failing that to the active
// window. A key that QtKeyOf does not map sends nothing.
void ActKey(UINT vk, bool ctrl, bool shift, HWND target) {
    if (!target) target = FocusTracked();
    if (!target) target = GetActiveWindow();
    Wnd *w = Find(target);
    if (!w || !w->widget) return;
    QWidget *q = w->widget;
    // Events sent directly bypass Qt's focus handling, so the proxy that would really receive the
    // key is looked up here.
    if (q->focusProxy()) q = q->focusProxy();
    int key = QtKeyOf(vk);
    if (!key) return;
    Qt::KeyboardModifiers mods;
    if (ctrl) mods |= Qt::ControlModifier;
    if (shift) mods |= Qt::ShiftModifier;
    QString text = KeyText(vk, shift, ctrl);
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(q, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(q, &release);
}

bool ActDrop(HWND h, const std::vector<std::string> &paths) {
    Wnd *w = Find(h);
    if (!w || !w->acceptFiles || paths.empty()) return false;
    HDROP drop = NewDrop(paths, POINT{0, 0}, true);
    // Posted, so true means only that the message is queued; the window sees the drop when a loop
    // takes it.
    return PostMessage(h, WM_DROPFILES, (WPARAM)drop, 0) != 0;
}

bool ActSavePng(HWND h, const char *path) {
    Wnd *w = Find(h);
    if (!w || !path) return false;
    // A top-level window with a frame is pictured by its frame widget, others by their own widget.
    QWidget *q = w->topLevel && w->frame ? w->frame.data() : w->widget.data();
    if (!q) return false;
    GluePump();  // let pending repaints land first
    return q->grab().save(QString::fromUtf8(path), "PNG");
}

// Tries the name table first, ignoring case, then the function keys, then a single letter or
// digit.
UINT KeyByName(const std::string &name) {
    static const struct {
        const char *name;
        UINT vk;
    } kNames[] = {{"Tab", VK_TAB},      {"Return", VK_RETURN}, {"Enter", VK_RETURN},  {"Escape", VK_ESCAPE},
                  {"Esc", VK_ESCAPE},   {"Space", VK_SPACE},   {"Left", VK_LEFT},     {"Right", VK_RIGHT},
                  {"Up", VK_UP},        {"Down", VK_DOWN},     {"Home", VK_HOME},     {"End", VK_END},
                  {"PageUp", VK_PRIOR}, {"PageDown", VK_NEXT}, {"Delete", VK_DELETE}, {"Backspace", VK_BACK},
                  {"Insert", VK_INSERT}};
    for (auto &n : kNames)
        if (strcasecmp(n.name, name.c_str()) == 0) return n.vk;
    // "F5" gives n = 5 and so VK_F1 + 4, while "F13" fails the range and ends as 0. The length
    // test leaves a lone "F" to the letter case below.
    if ((name[0] == 'F' || name[0] == 'f') && name.size() >= 2 && name.size() <= 3) {
        int n = atoi(name.c_str() + 1);
        if (n >= 1 && n <= 12) return VK_F1 + (UINT)(n - 1);
    }
    if (name.size() == 1) {
        char c = (char)toupper((unsigned char)name[0]);
        // Virtual-key codes of letters and digits equal their upper-case ASCII codes, so "a" gives
        // 0x41.
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return (UINT)c;
    }
    return 0;
}

}  // namespace ui
