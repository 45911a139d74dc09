// COMBOBOX: a drop-down list (CBS_DROPDOWNLIST) or, with CBS_DROPDOWN and
// CBS_SIMPLE, a list with an edit field.  Each item carries the program's
// item data, kept in step with the items in Wnd::itemData.  Only the user's
// choice sends CBN_SELCHANGE: changes the program makes are silent.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <algorithm>
#include <strings.h>

#include "platform/ui/controls/common.h"

namespace ui {

namespace {

// The low two bits of the style: CBS_SIMPLE, CBS_DROPDOWN or CBS_DROPDOWNLIST.
UINT ComboType(const Wnd *w) { return w->style & 3; }

const char *TextOf(LPARAM lParam) { return lParam ? (const char *)lParam : ""; }

// The first item after `after` (-1: from the start, wrapping round at the end)
// whose text is `text` (exact) or starts with it, in any case.
int ComboFind(QComboBox *c, int after, const char *text, bool exact) {
    if (!text) return CB_ERR;
    int n = c->count();
    size_t len = strlen(text);
    for (int k = 0; k < n; ++k) {
        int i = (after + 1 + k) % n;
        if (after < 0) i = k;
        QByteArray item = c->itemText(i).toUtf8();
        bool match = exact ? strcasecmp(item.constData(), text) == 0 : strncasecmp(item.constData(), text, len) == 0;
        if (match) return i;
    }
    return CB_ERR;
}

// Where CB_ADDSTRING puts an item: at the end, or in order with CBS_SORT.
int AddPosition(const Wnd *w, QComboBox *c, const QString &t) {
    if (!(w->style & CBS_SORT)) return c->count();
    int at = 0;
    while (at < c->count() && QString::compare(c->itemText(at), t, Qt::CaseInsensitive) <= 0) ++at;
    return at;
}

// A new item with item data 0 at `at`; a box without a selection keeps none.
int InsertItem(Wnd *w, QComboBox *c, int at, const QString &t) {
    QSignalBlocker block(c);
    int keep = c->currentIndex();
    c->insertItem(at, t);
    w->itemData.insert(w->itemData.begin() + std::min<size_t>(at, w->itemData.size()), 0);
    if (keep < 0) c->setCurrentIndex(-1);
    return at;
}

bool ValidItem(QComboBox *c, int i) { return i >= 0 && i < c->count(); }

bool ValidItemData(const Wnd *w, int i) { return i >= 0 && i < (int)w->itemData.size(); }

LRESULT SetSelection(QComboBox *c, int i) {
    QSignalBlocker block(c);
    if (!ValidItem(c, i)) {
        c->setCurrentIndex(-1);
        return CB_ERR;
    }
    c->setCurrentIndex(i);
    return i;
}

LRESULT SelectString(QComboBox *c, int after, const char *text) {
    int i = ComboFind(c, after, text, false);
    if (i != CB_ERR) {
        QSignalBlocker block(c);
        c->setCurrentIndex(i);
    }
    return i;
}

}  // namespace

QWidget *CreateCombo(Wnd *w, QWidget *parent) {
    HWND h = w->h;
    auto *c = new QComboBox(parent);
    UINT type = ComboType(w);
    c->setEditable(type == CBS_DROPDOWN || type == CBS_SIMPLE);
    c->setInsertPolicy(QComboBox::NoInsert);
    QObject::connect(c, QOverload<int>::of(&QComboBox::activated), [h](int) {
        if (Wnd *x = Find(h)) Notify(x, CBN_SELCHANGE);
    });
    if (c->isEditable()) {
        QObject::connect(c, &QComboBox::editTextChanged, [h](const QString &) {
            if (Wnd *x = Find(h)) Notify(x, CBN_EDITCHANGE);
        });
    }
    TakeFocusByTabStop(w, c);
    return c;
}

LRESULT CALLBACK ComboProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd *w = Find(h);
    if (!w) return 0;
    auto *c = qobject_cast<QComboBox *>(w->widget.data());
    if (!c) return DefWindowProc(h, msg, wParam, lParam);
    int index = (int)(intptr_t)wParam;  // the item messages' index (-1: none, or from the start)
    switch (msg) {
    case CB_ADDSTRING: {
        QString t = QString::fromUtf8(TextOf(lParam));
        return InsertItem(w, c, AddPosition(w, c, t), t);
    }
    case CB_INSERTSTRING: {
        int at = index < 0 || index > c->count() ? c->count() : index;
        return InsertItem(w, c, at, QString::fromUtf8(TextOf(lParam)));
    }
    case CB_DELETESTRING: {
        if (!ValidItem(c, index)) return CB_ERR;
        QSignalBlocker block(c);
        c->removeItem(index);
        if (index < (int)w->itemData.size()) w->itemData.erase(w->itemData.begin() + index);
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
    case CB_SETCURSEL: return SetSelection(c, index);
    case CB_GETLBTEXT:
        if (!ValidItem(c, index)) return CB_ERR;
        return CopyOut(c->itemText(index), (LPSTR)lParam);
    case CB_GETLBTEXTLEN:
        if (!ValidItem(c, index)) return CB_ERR;
        return c->itemText(index).toUtf8().size();
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT: return ComboFind(c, index, (const char *)lParam, msg == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: return SelectString(c, index, (const char *)lParam);
    case CB_SETITEMDATA:
        if (!ValidItemData(w, index)) return CB_ERR;
        w->itemData[index] = lParam;
        return CB_OKAY;
    case CB_GETITEMDATA:
        if (!ValidItemData(w, index)) return CB_ERR;
        return w->itemData[index];
    case CB_SHOWDROPDOWN:
        if (wParam) c->showPopup();
        else c->hidePopup();
        return TRUE;
    case CB_GETDROPPEDSTATE: return c->view() && c->view()->isVisible();
    case CB_LIMITTEXT:
        if (c->lineEdit()) c->lineEdit()->setMaxLength(wParam ? (int)wParam : 32767);
        return TRUE;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    }
    return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace ui
