// LISTBOX: a list of texts with one selected item; with LBS_NOTIFY a click
// on an item sends LBN_SELCHANGE.
#include <QListWidget>

#include "platform/ui/controls/common.h"

namespace ui {

namespace {

// A null lParam counts as an empty text, so adding one still makes an item.
QString TextOf(LPARAM lParam) { return QString::fromUtf8(lParam ? (const char *)lParam : ""); }

bool ValidItem(QListWidget *l, int i) { return i >= 0 && i < l->count(); }

}  // namespace

QWidget *CreateListBox(Wnd *w, QWidget *parent) {
    HWND h = w->h;
    auto *l = new QListWidget(parent);
    // Captures the handle rather than the record, so a click arriving after the record is gone
    // finds nothing. itemClicked comes from the mouse only: LB_SETCURSEL sends no notification.
    QObject::connect(l, &QListWidget::itemClicked, [h](QListWidgetItem *) {
        Wnd *x = Find(h);
        if (x && (x->style & LBS_NOTIFY)) Notify(x, LBN_SELCHANGE);
    });
    TakeFocusByTabStop(w, l);
    return l;
}

LRESULT CALLBACK ListBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd *w = Find(h);
    if (!w) return 0;
    auto *l = qobject_cast<QListWidget *>(w->widget.data());
    if (!l) return DefWindowProc(h, msg, wParam, lParam);
    // Meaningful only for the messages whose wParam is an item index; the signed cast lets -1
    // arrive as -1.
    int index = (int)(intptr_t)wParam;
    switch (msg) {
    case LB_ADDSTRING: l->addItem(TextOf(lParam)); return l->count() - 1;
    case LB_INSERTSTRING: {
        // A negative index or one past the end appends: with 3 items, both -1 and 5 insert at 3.
        int at = index < 0 || index > l->count() ? l->count() : index;
        l->insertItem(at, TextOf(lParam));
        return at;
    }
    case LB_DELETESTRING:
        if (!ValidItem(l, index)) return LB_ERR;
        // takeItem only detaches the item and leaves it to the caller, so it must be deleted here.
        delete l->takeItem(index);
        return l->count();
    case LB_RESETCONTENT: l->clear(); return 0;
    case LB_GETCOUNT: return l->count();
    case LB_SETCURSEL:
        // An index of -1 is the way to clear the selection, and it too answers LB_ERR.
        if (!ValidItem(l, index)) {
            l->setCurrentRow(-1);
            return LB_ERR;
        }
        l->setCurrentRow(index);
        return index;
    case LB_GETCURSEL: return l->currentRow() >= 0 ? l->currentRow() : LB_ERR;
    case LB_GETTEXT:
        if (!ValidItem(l, index)) return LB_ERR;
        return CopyOut(l->item(index)->text(), (LPSTR)lParam);
    // Counts UTF-8 bytes, not characters, and leaves out the terminating zero that LB_GETTEXT also
    // writes.
    case LB_GETTEXTLEN:
        if (!ValidItem(l, index)) return LB_ERR;
        return l->item(index)->text().toUtf8().size();
    }
    return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace ui
