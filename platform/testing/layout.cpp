// Measuring a control's text against the room its widget leaves for it,
// for the tests that check every dialog's layout.
#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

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
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) out += QLatin1Char('&'), ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

void Measure(const QFont &font, const QString &text, const QRect &room, bool wrap, TestTextFit *fit) {
    QFontMetrics fm(font);
    int flags = wrap ? Qt::TextWordWrap : 0;
    QRect need = fm.boundingRect(QRect(0, 0, wrap ? room.width() : 100000, 100000), flags | Qt::AlignLeft | Qt::AlignTop, text);
    fit->needWidth = need.width();
    // The lines' height without the leading after the last one.
    int lines = std::max(1, (need.height() + fm.leading()) / std::max(1, fm.lineSpacing()));
    fit->needHeight = lines * fm.lineSpacing() - fm.leading();
    fit->roomWidth = room.width();
    fit->roomHeight = room.height();
}

}  // namespace

BOOL TestControlTextFit(HWND control, TestTextFit *fit) {
    Wnd *w = Find(control);
    if (!w || !w->widget || !fit) return FALSE;
    QWidget *q = w->widget;
    if (auto *l = qobject_cast<QLabel *>(q)) {
        UINT type = w->style & SS_TYPEMASK;
        if (type == SS_ICON || !l->pixmap().isNull()) return FALSE;
        QString text = QString::fromUtf8(StripMnemonic(w->text, (w->style & SS_NOPREFIX) != 0).c_str());
        if (text.trimmed().isEmpty()) return FALSE;
        QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        Measure(l->font(), text, room, l->wordWrap(), fit);
        return TRUE;
    }
    if (auto *g = qobject_cast<QGroupBox *>(q)) {
        QString text = Shown(g->title());
        if (text.trimmed().isEmpty()) return FALSE;
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        QRect frame = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxFrame, g);
        QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        Measure(g->font(), text, QRect(label.left(), label.top(), frame.right() - label.left(), label.height()), false, fit);
        return TRUE;
    }
    auto *b = qobject_cast<QAbstractButton *>(q);
    if (!b) return FALSE;
    QString text = Shown(b->text());
    if (text.trimmed().isEmpty()) return FALSE;
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox *>(b)) contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<QRadioButton *>(b)) contents = QStyle::SE_RadioButtonContents;
    QRect room = b->style()->subElementRect(contents, &opt, b);
    if (contents == QStyle::SE_PushButtonContents) {
        // The label is drawn inside the button's margin as well as its frame.
        int m = b->style()->pixelMetric(QStyle::PM_ButtonMargin, &opt, b) / 2;
        room.adjust(m, 0, -m, 0);
    }
    Measure(b->font(), text, room, false, fit);
    return TRUE;
}
