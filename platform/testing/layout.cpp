// Measuring a control's text against the room its widget leaves for it,
// for the tests that check every dialog's layout.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QTreeView>
#include <functional>
#include <string>
#include <vector>

#include "platform/test_ui.h"
#include "platform/ui/core.h"

using namespace ui;

namespace {

// The text as shown: "&&" is one ampersand, a single "&" only marks the
// mnemonic.
QString Shown(const QString &text) {
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            // The comma keeps both steps under the if, so the second ampersand of a pair is
            // skipped as soon as the first is kept: "Save && E&xit" becomes "Save & Exit". A lone
            // "&" at the very end fails the bounds test and is dropped.
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) out += QLatin1Char('&'), ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

// Fills in both the need and the room and passes no verdict; comparing the two is left to whoever
// called TestControlTextFit.
void Measure(const QFont &font, const QString &text, const QRect &room, bool wrap, TestTextFit *fit) {
    QFontMetrics fm(font);
    int flags = wrap ? Qt::TextWordWrap : 0;
    // Wrapped text is laid out in the room's real width, so lack of space shows up as extra
    // height. Unwrapped text gets a width it will not reach, so its natural width comes back.
    QRect need =
        fm.boundingRect(QRect(0, 0, wrap ? room.width() : 100000, 100000), flags | Qt::AlignLeft | Qt::AlignTop, text);
    fit->needWidth = need.width();
    // The lines' height without the leading after the last one.
    int lines = std::max(1, (need.height() + fm.leading()) / std::max(1, fm.lineSpacing()));
    // Adding the leading before dividing gives the same count whether or not the measured height
    // includes the last one. With a line spacing of 18 and a leading of 2, heights of 34 and 36
    // both give two lines, and the need is 2 * 18 - 2 = 34.
    fit->needHeight = lines * fm.lineSpacing() - fm.leading();
    fit->roomWidth = room.width();
    fit->roomHeight = room.height();
}

}  // namespace

// TRUE means only that the text was measured, not that it fits. FALSE means there was nothing to
// measure (no widget, blank text, a picture, another kind of control), and *fit is then left
// untouched.
BOOL TestControlTextFit(HWND control, TestTextFit *fit) {
    Wnd *w = Find(control);
    if (!w || !w->widget || !fit) return FALSE;
    QWidget *q = w->widget;
    if (auto *l = qobject_cast<QLabel *>(q)) {
        UINT type = w->style & SS_TYPEMASK;
        if (type == SS_ICON || !l->pixmap().isNull()) return FALSE;
        // The text comes from the window record, since the widget's own may be marked up for its
        // mnemonic. Under SS_NOPREFIX an ampersand is an ordinary character, so the flag is passed
        // along.
        QString text = QString::fromUtf8(StripMnemonic(w->text, (w->style & SS_NOPREFIX) != 0).c_str());
        if (text.trimmed().isEmpty()) return FALSE;
        // A label's margin lies inside its contents rectangle, so it comes off each side: 100
        // pixels with a margin of 4 leave 92.
        QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        Measure(l->font(), text, room, l->wordWrap(), fit);
        return TRUE;
    }
    if (auto *g = qobject_cast<QGroupBox *>(q)) {
        QString text = Shown(g->title());
        if (text.trimmed().isEmpty()) return FALSE;
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        // The style places the label according to the title in the option, so this must be set
        // before the rectangles are asked for.
        opt.text = g->title();
        opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        QRect frame = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxFrame, g);
        QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        // The style sizes the label rectangle from the title itself, so its width would say
        // nothing about the room. The room runs from the label's left edge to the frame's right
        // edge instead.
        Measure(g->font(), text, QRect(label.left(), label.top(), frame.right() - label.left(), label.height()), false,
                fit);
        return TRUE;
    }
    auto *b = qobject_cast<QAbstractButton *>(q);
    if (!b) return FALSE;
    QString text = Shown(b->text());
    if (text.trimmed().isEmpty()) return FALSE;
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    // Check boxes and radio buttons need their own element, because their contents rectangle
    // leaves out the indicator beside the text.
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox *>(b)) contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<QRadioButton *>(b)) contents = QStyle::SE_RadioButtonContents;
    QRect room = b->style()->subElementRect(contents, &opt, b);
    if (contents == QStyle::SE_PushButtonContents) {
        // The label is drawn inside the button's margin as well as its frame.
        int m = b->style()->pixelMetric(QStyle::PM_ButtonMargin, &opt, b) / 2;
        // Half the metric comes off each side, so a margin of 6 narrows the room by 6 in all; the
        // height stays as it is.
        room.adjust(m, 0, -m, 0);
    }
    Measure(b->font(), text, room, false, fit);
    return TRUE;
}

// ---- the toolkit's own windows (message boxes, file dialogs)

namespace {

bool g_checkToolkit = false;
// Gathers the findings of every window checked until TestCheckToolkitLayouts empties it.
std::vector<std::string> g_toolkitOffences;

// The controls a person reads or uses; the parts inside one (a combo box's
// edit, a view's scroll bars) belong to it.
bool IsControl(const QWidget *w) {
    return qobject_cast<const QLabel *>(w) || qobject_cast<const QAbstractButton *>(w) ||
           qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w) ||
           qobject_cast<const QAbstractItemView *>(w);
}

std::string Describe(const QWidget *w) {
    std::string d = w->metaObject()->className();
    if (!w->objectName().isEmpty()) d += " " + w->objectName().toStdString();
    QString text;
    if (auto *l = qobject_cast<const QLabel *>(w)) text = l->text();
    else if (auto *b = qobject_cast<const QAbstractButton *>(w)) text = b->text();
    if (!text.isEmpty()) d += " \"" + text.toStdString() + "\"";
    return d;
}

std::string Px(int n) { return std::to_string(n) + " px"; }

// Lets the toolkit finish what it does when a window is shown (layouts,
// a file dialog's listing read in the background) for up to `ms`.
void Settle(int ms, const std::function<bool()> &ready) {
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::sendPostedEvents();
        // The 20 ms cap bounds one pass, so the condition and the clock are looked at regularly
        // even when events keep coming. The loop runs at least once, even if the condition already
        // holds.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (!ready() && t.elapsed() < ms);
}

void CheckWindow(QWidget *window, const std::string &what, std::vector<std::string> *out) {
    auto add = [&](const std::string &o) { out->push_back(what + ": " + o); };
    QRect area = window->rect();
    std::vector<QWidget *> controls;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // Being visible to the window, rather than on the screen, leaves out widgets on hidden
        // pages.
        if (!w->isVisibleTo(window) || w->width() <= 0 || w->height() <= 0 || !IsControl(w)) continue;
        bool inner = false;
        // The walk stops below the window itself, so only a control between the widget and the
        // window makes it an inner part.
        for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
            if (IsControl(p)) inner = true;
        if (!inner) controls.push_back(w);
    }
    auto placed = [window](QWidget *w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
    for (QWidget *w : controls) {
        QRect r = placed(w);
        // Positive numbers are pixels past that edge. QRect's right and bottom are the last pixel
        // inside, on both sides of the subtraction: in a window 400 wide, a control at 390 that is
        // 20 wide ends at 409, and 409 - 399 gives 10.
        int past[4] = {area.left() - r.left(), area.top() - r.top(), r.right() - area.right(),
                       r.bottom() - area.bottom()};
        static const char *const kSide[4] = {"left", "top", "right", "bottom"};
        for (int i = 0; i < 4; ++i)
            if (past[i] > 0) add(Describe(w) + " lies " + Px(past[i]) + " outside the window (" + kSide[i] + ")");

        // Its text whole in its own font: what the control asks for against what it has.
        if (auto *l = qobject_cast<QLabel *>(w)) {
            if (l->text().trimmed().isEmpty() || !l->pixmap().isNull()) continue;
            QSize need = l->sizeHint();
            // A wrapping label can trade width for height, so only the height it needs at its
            // present width counts.
            int needHeight = l->wordWrap() ? l->heightForWidth(l->width()) : need.height();
            if (!l->wordWrap() && need.width() > l->width())
                add(Describe(w) + ": text " + Px(need.width() - l->width()) + " too wide");
            if (needHeight > l->height()) add(Describe(w) + ": text " + Px(needHeight - l->height()) + " too tall");
        } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            auto *tb = qobject_cast<QToolButton *>(b);
            if (b->text().trimmed().isEmpty() || (tb && tb->toolButtonStyle() == Qt::ToolButtonIconOnly)) continue;
            QSize need = b->sizeHint();
            if (need.width() > b->width()) add(Describe(w) + ": text " + Px(need.width() - b->width()) + " too wide");
            if (need.height() > b->height())
                add(Describe(w) + ": text " + Px(need.height() - b->height()) + " too tall");
        } else if (auto *c = qobject_cast<QComboBox *>(w)) {
            // A folder's path may be cut; every choice of a list of choices shows whole.
            if (c->isEditable() || c->objectName() == QLatin1String("lookInCombo")) continue;
            QStyleOptionComboBox opt;
            opt.initFrom(c);
            opt.editable = false;
            opt.subControls = QStyle::SC_All;
            QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
            for (int i = 0; i < c->count(); ++i) {
                int need = c->fontMetrics().horizontalAdvance(c->itemText(i));
                // An icon takes its own width plus a gap of 4: an 80 pixel text with a 16 pixel
                // icon needs 100.
                if (!c->itemIcon(i).isNull()) need += c->iconSize().width() + 4;
                if (need > field.width())
                    add(Describe(w) + ": choice \"" + c->itemText(i).toStdString() + "\" " + Px(need - field.width()) +
                        " too wide");
            }
        } else if (auto *v = qobject_cast<QTreeView *>(w)) {
            // Every column title whole; the columns after the first (sizes, types,
            // dates: short texts) as wide as what they show.
            QHeaderView *h = v->header();
            QAbstractItemView *items = v;  // (the tree view hides its column measure)
            for (int i = 0; i < h->count(); ++i) {
                if (h->isSectionHidden(i)) continue;
                std::string title =
                    h->model() ? h->model()->headerData(i, Qt::Horizontal).toString().toStdString() : "";
                if (h->sectionSize(i) < h->sectionSizeHint(i))
                    add(Describe(w) + ": column \"" + title + "\" " + Px(h->sectionSizeHint(i) - h->sectionSize(i)) +
                        " too narrow for its title");
                // Without rows there is no content to measure, so an empty listing is held only to
                // its titles.
                if (i > 0 && v->model() && v->model()->rowCount(v->rootIndex()) > 0 &&
                    items->sizeHintForColumn(i) > h->sectionSize(i))
                    add(Describe(w) + ": column \"" + title + "\" " +
                        Px(items->sizeHintForColumn(i) - h->sectionSize(i)) + " too narrow for what it shows");
            }
        }
    }
    // Starting at i + 1 takes each pair once and never sets a control against itself. Controls
    // that merely touch have an empty intersection and pass.
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j) {
            QRect a = placed(controls[i]), b = placed(controls[j]);
            QRect both = a.intersected(b);
            if (!both.isEmpty())
                add(Describe(controls[i]) + " and " + Describe(controls[j]) + " overlap by " +
                    std::to_string(both.width()) + " x " + std::to_string(both.height()) + " px");
        }
}

}  // namespace

namespace ui {

bool ToolkitLayoutCheckOn() { return g_checkToolkit; }

// Takes ownership: the window is deleted at the end, so it must come from new and the caller must
// not use it afterwards.
void CheckToolkitLayout(QWidget *window, const std::string &what, const std::function<void(QWidget *)> &shown) {
    if (!window) return;
    // Events run while the window settles, and a close among them would otherwise delete it before
    // CheckWindow and the delete below.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    if (shown) shown(window);
    auto *files = window->findChild<QFileSystemModel *>();
    auto *view = window->findChild<QTreeView *>();
    // A file dialog is ready once its folder has rows and nothing is left to fetch; an empty
    // folder therefore uses up the full 3000 ms. Without a file model the condition holds after
    // the first pass.
    Settle(files ? 3000 : 100, [&] {
        return !files || !view || (files->rowCount(view->rootIndex()) > 0 && !files->canFetchMore(view->rootIndex()));
    });
    // This condition never holds, so the whole 50 ms pass, giving layouts set off by the last rows
    // time to finish before measuring.
    Settle(50, [] { return false; });
    CheckWindow(window, what, &g_toolkitOffences);
    delete window;
}

}  // namespace ui

// Switching either way empties the list, so the offences must be read before the check is turned
// off.
void TestCheckToolkitLayouts(bool on) {
    g_checkToolkit = on;
    g_toolkitOffences.clear();
}

std::vector<std::string> TestToolkitLayoutOffences() { return g_toolkitOffences; }
