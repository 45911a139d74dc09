// EDIT: a single-line edit (QLineEdit) or, with ES_MULTILINE, a multiline
// one (QPlainTextEdit).  Positions in EM_SETSEL and EM_GETSEL are the
// widget's own (UTF-16 units; a multiline edit's line break is one).
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>

#include "platform/ui/controls/common.h"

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
            obj->removeEventFilter(this);
            deleteLater();
            // After the edit's own first showing, which brings the caret into view.
            if (pe) QTimer::singleShot(0, pe, [pe] { pe->verticalScrollBar()->setValue(0); });
        }
        return false;
    }
};

QWidget *NewMultilineEdit(Wnd *w, QWidget *parent) {
    HWND h = w->h;
    auto *e = new QPlainTextEdit(parent);
    e->setReadOnly(w->style & ES_READONLY);
    e->setVerticalScrollBarPolicy((w->style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    e->setHorizontalScrollBarPolicy((w->style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    bool wrap = !(w->style & (ES_AUTOHSCROLL | WS_HSCROLL));
    e->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    e->setTabChangesFocus(!(w->style & ES_WANTRETURN));
    QObject::connect(e, &QPlainTextEdit::textChanged, [h] {
        if (Wnd *x = Find(h)) Notify(x, EN_CHANGE);
    });
    return e;
}

Qt::Alignment LineAlignment(DWORD style) {
    if (style & ES_RIGHT) return Qt::AlignRight;
    if (style & ES_CENTER) return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

QWidget *NewLineEdit(Wnd *w, QWidget *parent) {
    HWND h = w->h;
    auto *e = new QLineEdit(parent);
    e->setReadOnly(w->style & ES_READONLY);
    if (w->style & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
    e->setAlignment(LineAlignment(w->style));
    if (w->style & ES_NUMBER) e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
    QObject::connect(e, &QLineEdit::textChanged, [h] {
        if (Wnd *x = Find(h)) Notify(x, EN_CHANGE);
    });
    return e;
}

// EM_REPLACESEL: the text in place of the selection, the caret after it.
void ReplaceSelection(QLineEdit *le, QPlainTextEdit *pe, const QString &t) {
    if (le) le->insert(t);
    if (!pe) return;
    QTextCursor c = pe->textCursor();
    c.insertText(t);
    pe->setTextCursor(c);
    if (pe->isVisible()) {
        pe->ensureCursorVisible();
    } else if (!pe->property("keldap_top_on_show").toBool()) {
        pe->setProperty("keldap_top_on_show", true);
        pe->installEventFilter(new TopOnFirstShow(pe));
    }
}

// EM_SETSEL: start -1 removes the selection; an end of -1 or past the text is its end.
void SetSelection(QLineEdit *le, QPlainTextEdit *pe, int start, int end) {
    if (le) {
        if (start < 0) {
            le->deselect();
        } else {
            int n = (int)le->text().size();
            if (end < 0 || end > n) end = n;
            le->setSelection(std::min(start, n), end - std::min(start, n));
        }
    }
    if (pe) {
        QTextCursor c = pe->textCursor();
        int n = pe->document()->characterCount() - 1;
        if (start < 0) {
            c.clearSelection();
        } else {
            if (end < 0 || end > n) end = n;
            c.setPosition(std::min(start, n));
            c.setPosition(end, QTextCursor::KeepAnchor);
        }
        pe->setTextCursor(c);
    }
}

// EM_GETSEL: the selection's start and end; without one, the caret's position twice.
LRESULT GetSelection(QLineEdit *le, QPlainTextEdit *pe, WPARAM startOut, LPARAM endOut) {
    int s = 0, e = 0;
    if (le) {
        s = le->hasSelectedText() ? le->selectionStart() : le->cursorPosition();
        e = le->hasSelectedText() ? s + (int)le->selectedText().size() : s;
    }
    if (pe) {
        s = pe->textCursor().selectionStart();
        e = pe->textCursor().selectionEnd();
    }
    if (startOut) *(DWORD *)startOut = (DWORD)s;
    if (endOut) *(DWORD *)endOut = (DWORD)e;
    return MAKELONG(s, e);
}

}  // namespace

QWidget *CreateEdit(Wnd *w, QWidget *parent) {
    QWidget *e = (w->style & ES_MULTILINE) ? NewMultilineEdit(w, parent) : NewLineEdit(w, parent);
    TakeFocusByTabStop(w, e);
    return e;
}

LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd *w = Find(h);
    if (!w) return 0;
    auto *le = qobject_cast<QLineEdit *>(w->widget.data());
    auto *pe = qobject_cast<QPlainTextEdit *>(w->widget.data());
    switch (msg) {
    case EM_LIMITTEXT:
        w->limit = (int)wParam;
        if (le) le->setMaxLength(wParam ? (int)wParam : 32767);
        return 0;
    case EM_REPLACESEL: ReplaceSelection(le, pe, ToWidgetText(lParam ? (const char *)lParam : "")); return 0;
    case EM_SETSEL: SetSelection(le, pe, (int)(intptr_t)wParam, (int)lParam); return 0;
    case EM_GETSEL: return GetSelection(le, pe, wParam, lParam);
    case EM_SETREADONLY:
        if (le) le->setReadOnly(wParam != 0);
        if (pe) pe->setReadOnly(wParam != 0);
        if (wParam) w->style |= ES_READONLY;
        else w->style &= ~ES_READONLY;
        return TRUE;
    case EM_GETLINECOUNT: return pe ? pe->document()->blockCount() : 1;
    case EM_GETFIRSTVISIBLELINE: return pe ? pe->cursorForPosition(QPoint(0, 0)).blockNumber() : 0;
    case EM_SCROLLCARET:
        if (pe) pe->ensureCursorVisible();
        return TRUE;
    case EM_GETMODIFY:
        if (le) return le->isModified();
        return pe ? pe->document()->isModified() : 0;
    case EM_SETMODIFY:
        if (le) le->setModified(wParam != 0);
        if (pe) pe->document()->setModified(wParam != 0);
        return 0;
    case EM_LINESCROLL:
        if (pe) pe->verticalScrollBar()->setValue(pe->verticalScrollBar()->value() + (int)lParam);
        return TRUE;
    case EM_CANUNDO:
        if (le) return le->isUndoAvailable();
        return pe ? pe->document()->isUndoAvailable() : 0;
    case EM_UNDO:
        if (le) le->undo();
        if (pe) pe->undo();
        return TRUE;
    case WM_GETDLGCODE: return DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS | (pe ? DLGC_WANTALLKEYS : 0);
    case WM_SETFOCUS:
        // Tabbing into an edit selects its text, as the dialog manager does.
        if (le) le->selectAll();
        break;
    }
    return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace ui
