// The Qt widgets behind windows that draw themselves: the client area
// (shows the backing image, turns mouse input and drops into messages) and
// the top-level frame (holds the menu bar and the client, turns the window
// manager's close button into SC_CLOSE).
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include "platform/ui/core.h"
#include "platform/ui/queue.h"

namespace ui {

namespace {

WPARAM MouseKeys(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
    WPARAM k = 0;
    if (b & Qt::LeftButton) k |= MK_LBUTTON;
    if (b & Qt::RightButton) k |= MK_RBUTTON;
    if (b & Qt::MiddleButton) k |= MK_MBUTTON;
    if (m & Qt::ShiftModifier) k |= MK_SHIFT;
    if (m & Qt::ControlModifier) k |= MK_CONTROL;
    return k;
}

void PostMouse(HWND h, UINT msg, QMouseEvent *e) {
    MSG m{};
    m.hwnd = h;
    m.message = msg;
    m.wParam = MouseKeys(e->buttons() | e->button(), e->modifiers());
    QPoint p = e->position().toPoint();
    m.lParam = MAKELPARAM(p.x(), p.y());
    QueuePost(m);
}

class Canvas : public QWidget {
  public:
    Canvas(HWND h, QWidget *parent) : QWidget(parent), h_(h) {
        setProperty("keldap_hwnd", (qulonglong)(uintptr_t)h);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::ClickFocus);
        setAcceptDrops(true);
    }

  protected:
    void paintEvent(QPaintEvent *e) override {
        QPainter p(this);
        Wnd *w = Find(h_);
        const QRect r = e->rect();
        if (w && !w->image.isNull()) {
            const QRect in = r & w->image.rect();
            p.drawImage(in.topLeft(), w->image, in);
        } else {
            p.fillRect(r, SysColor(COLOR_BTNFACE));
        }
    }
    void resizeEvent(QResizeEvent *) override {
        if (Wnd *w = Find(h_)) ClientResized(w);
    }
    // The window's picture shows its own focus (WM_SETFOCUS and
    // WM_KILLFOCUS reach the window procedure): the toolkit's repaint of
    // the whole client area at every focus change would only send the
    // same pixels to the screen again, once more whenever the window is
    // activated or a dialog closes.
    void focusInEvent(QFocusEvent *) override {}
    void focusOutEvent(QFocusEvent *) override {}
    void mousePressEvent(QMouseEvent *e) override {
        Wnd *w = Find(h_);
        if (!w) return;
        if (e->button() == Qt::RightButton && w->topLevel) {
            // A right click on the window's background opens its system menu.
            ShowSystemMenu(w, e->globalPosition().toPoint());
            return;
        }
        PostMouse(h_, e->button() == Qt::RightButton ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, e);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        PostMouse(h_, e->button() == Qt::RightButton ? WM_RBUTTONUP : WM_LBUTTONUP, e);
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override {
        Wnd *w = Find(h_);
        if (w && w->cls && (w->cls->wc.style & CS_DBLCLKS) && e->button() == Qt::LeftButton)
            PostMouse(h_, WM_LBUTTONDBLCLK, e);
        else mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent *e) override { PostMouse(h_, WM_MOUSEMOVE, e); }
    void dragEnterEvent(QDragEnterEvent *e) override {
        Wnd *w = Find(h_);
        if (w && w->acceptFiles && e->mimeData()->hasUrls()) e->acceptProposedAction();
    }
    void dropEvent(QDropEvent *e) override {
        Wnd *w = Find(h_);
        if (!w || !w->acceptFiles) return;
        std::vector<std::string> paths;
        for (const QUrl &u : e->mimeData()->urls())
            if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdString());
        if (paths.empty()) return;
        QPoint p = e->position().toPoint();
        HDROP drop = NewDrop(paths, POINT{p.x(), p.y()}, true);
        PostMessage(h_, WM_DROPFILES, (WPARAM)drop, 0);
        e->acceptProposedAction();
    }

  private:
    HWND h_;
};

class Frame : public QWidget {
  public:
    explicit Frame(HWND h) : QWidget(nullptr, Qt::Window), h_(h) {
        setProperty("keldap_frame", (qulonglong)(uintptr_t)h);
    }

  protected:
    void closeEvent(QCloseEvent *e) override {
        // The window decides: the close button is the system menu's Close.
        e->ignore();
        if (Find(h_)) SendMessage(h_, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    void moveEvent(QMoveEvent *) override {
        Wnd *w = Find(h_);
        if (!w) return;
        int cx = w->windowRect.right - w->windowRect.left, cy = w->windowRect.bottom - w->windowRect.top;
        QPoint p = pos();
        if (p.x() == w->windowRect.left && p.y() == w->windowRect.top) return;
        w->windowRect = RECT{p.x(), p.y(), p.x() + cx, p.y() + cy};
        if (w->created) {
            QPoint o = ClientOrigin(w);
            SendMessage(h_, WM_MOVE, 0, MAKELPARAM(o.x(), o.y()));
        }
    }
    void resizeEvent(QResizeEvent *) override {
        Wnd *w = Find(h_);
        if (!w || !w->widget) return;
        int menu = w->menuBar ? w->menuBar->height() : 0;
        if (w->menuBar) w->menuBar->setGeometry(0, 0, width(), menu);
        w->widget->setGeometry(0, menu, width(), std::max(0, height() - menu));
    }

  private:
    HWND h_;
};

}  // namespace

QWidget *NewCanvas(Wnd *w, QWidget *parent) { return new Canvas(w->h, parent); }
QWidget *NewFrame(Wnd *w) { return new Frame(w->h); }

}  // namespace ui
