// Accessibility of the windows that draw themselves (platform/access.h).
//
// A factory hands Qt an interface of our own for the client widget of every
// window of a program class: its name is the window's title, its text the
// rows of Wnd::lines, and besides the widgets it holds (the buttons) it has
// one more child, the level meter, when the program described one.  Text and
// meter changes are gathered and announced by a 250 ms single-shot timer, so
// a meter drawn twenty times a second costs a screen reader four events.
#include "platform/access.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QTimer>
#include <map>
#include <memory>

#include "platform/ui/core.h"

namespace ui {
namespace {

struct MeterState {
    QRect area;  // client coordinates
    QString name, value;
    double number = 0;
};

struct Watched {
    std::unique_ptr<MeterState> meter;
    QAccessibleInterface *meterIface = nullptr;  // registered with QAccessible, which owns it
    QString announcedText, announcedValue;
    QTimer *timer = nullptr;
};
std::map<HWND, Watched> g_watched;
// A client has read a window's interface.  The toolkit itself looks every
// window's interface up as it is shown, whether or not anybody listens, so
// only reading it counts.
bool g_asked = false;

bool DrawsItself(const Wnd *w) { return w && w->kind == Kind::Custom && w->widget; }

// The rows of the texts drawn, top to bottom; a row's texts left to right.
QString DrawnText(const Wnd *w) {
    QStringList rows;
    int row = INT_MIN;
    QString current;
    for (const auto &[at, text] : w->lines) {
        const QString piece = QString::fromStdString(text).trimmed();
        if (at.first != row) {
            if (!current.isEmpty()) rows << current;
            current.clear();
            row = at.first;
        }
        if (piece.isEmpty()) continue;
        if (!current.isEmpty()) current += ' ';
        current += piece.simplified();
    }
    if (!current.isEmpty()) rows << current;
    return rows.join('\n');
}

class MeterInterface : public QAccessibleInterface, public QAccessibleValueInterface {
  public:
    MeterInterface(HWND window) : window_(window) {}
    bool isValid() const override { return meter() != nullptr; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override {
        Wnd *w = Find(window_);
        return w && w->widget ? w->widget->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override {
        Wnd *w = Find(window_);
        return w && w->widget ? QAccessible::queryAccessibleInterface(w->widget) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        const MeterState *m = meter();
        if (!m) return QString();
        if (t == QAccessible::Name) return m->name;
        if (t == QAccessible::Value) return m->value;
        return QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override {
        Wnd *w = Find(window_);
        const MeterState *m = meter();
        if (!w || !w->widget || !m) return QRect();
        return QRect(w->widget->mapToGlobal(m->area.topLeft()), m->area.size());
    }
    QAccessible::Role role() const override { return QAccessible::ProgressBar; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.readOnly = true;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface *>(this) : nullptr;
    }
    QVariant currentValue() const override {
        const MeterState *m = meter();
        return m ? QVariant(m->number) : QVariant();
    }
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return 0.0; }
    QVariant minimumValue() const override { return -96.0; }
    QVariant minimumStepSize() const override { return 0.1; }

  private:
    const MeterState *meter() const {
        auto it = g_watched.find(window_);
        return it == g_watched.end() ? nullptr : it->second.meter.get();
    }
    HWND window_;
};

class CanvasInterface : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    CanvasInterface(QWidget *widget, HWND h) : QAccessibleWidget(widget, QAccessible::Client), h_(h) {}

    QString text(QAccessible::Text t) const override {
        g_asked = true;
        Wnd *w = Find(h_);
        if (!w) return QString();
        if (t == QAccessible::Name) return QString::fromStdString(w->text);
        if (t == QAccessible::Value) return DrawnText(w);
        return QAccessibleWidget::text(t);
    }
    int childCount() const override {
        g_asked = true;
        return QAccessibleWidget::childCount() + (Meter() ? 1 : 0);
    }
    QAccessibleInterface *child(int index) const override {
        g_asked = true;
        const int widgets = QAccessibleWidget::childCount();
        if (index == widgets) return Meter();
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        if (child && child == Meter()) return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }
    void *interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // Read-only text: no selection, no cursor.
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        g_asked = true;
        return All().mid(start, end - start);
    }
    int characterCount() const override {
        g_asked = true;
        return (int)All().size();
    }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override {
        *start = *end = offset;
        return QString();
    }

  private:
    QString All() const {
        Wnd *w = Find(h_);
        return w ? DrawnText(w) : QString();
    }
    QAccessibleInterface *Meter() const {
        auto it = g_watched.find(h_);
        return it != g_watched.end() && it->second.meter ? it->second.meterIface : nullptr;
    }
    HWND h_;
};

QAccessibleInterface *Factory(const QString &, QObject *object) {
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget || !widget->property("keldap_hwnd").isValid()) return nullptr;
    Wnd *w = Find((HWND)(uintptr_t)widget->property("keldap_hwnd").toULongLong());
    if (!DrawsItself(w) || w->widget != widget) return nullptr;
    return new CanvasInterface(widget, w->h);
}

void Announce(HWND h);
void Forget(HWND h);

Watched &Watch(Wnd *w) {
    Watched &watched = g_watched[w->h];
    if (!watched.timer) {
        const HWND h = w->h;
        watched.timer = new QTimer(w->widget);
        watched.timer->setSingleShot(true);
        watched.timer->setInterval(250);
        QObject::connect(watched.timer, &QTimer::timeout, [h] { Announce(h); });
        QObject::connect(w->widget, &QObject::destroyed, [h] { Forget(h); });
    }
    return watched;
}

void Announce(HWND h) {
    Wnd *w = Find(h);
    auto it = g_watched.find(h);
    if (!w || !w->widget || it == g_watched.end() || !QAccessible::isActive()) return;
    Watched &watched = it->second;
    const QString text = DrawnText(w);
    if (text != watched.announcedText) {
        QAccessibleTextUpdateEvent event(w->widget, 0, watched.announcedText, text);
        QAccessible::updateAccessibility(&event);
        watched.announcedText = text;
    }
    if (watched.meter && watched.meterIface && watched.meter->value != watched.announcedValue) {
        QAccessibleValueChangeEvent event(watched.meterIface, watched.meter->number);
        QAccessible::updateAccessibility(&event);
        watched.announcedValue = watched.meter->value;
    }
}

void Forget(HWND h) {
    auto it = g_watched.find(h);
    if (it == g_watched.end()) return;
    if (it->second.meterIface) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(it->second.meterIface));
    g_watched.erase(it);
}

}  // namespace

void InstallAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(Factory);
}

void NoteTextDrawn(Wnd *w) {
    if (!QAccessible::isActive() || !DrawsItself(w)) return;
    Watched &watched = Watch(w);
    if (!watched.timer->isActive()) watched.timer->start();
}

// A static text labels the first edit or combo box after it in the tab order,
// unless another static text comes first (buttons and check boxes between
// them do not count: "file Name", "Auto Extention", then the name's edit).
void LinkLabels(HWND dialog) {
    Wnd *label = nullptr;
    for (Wnd *c : Children(dialog)) {
        if (c->kind == Kind::Static) {
            label = qobject_cast<QLabel *>(c->widget.data()) && !c->text.empty() ? c : nullptr;
        } else if ((c->kind == Kind::Edit || c->kind == Kind::Combo) && label && c->widget) {
            qobject_cast<QLabel *>(label->widget.data())->setBuddy(c->widget);
            // The label's own text may be marked up for its mnemonic: the name is the plain text.
            c->widget->setAccessibleName(QString::fromStdString(StripMnemonic(label->text, false)));
            label = nullptr;
        }
    }
}

}  // namespace ui

// The bridge to the desktop's accessibility bus is active, or a client in
// the process has asked for a window's interface.
BOOL AccessibleClientsListen(void) { return ui::AppRunning() && (QAccessible::isActive() || ui::g_asked); }

void SetAccessibleMeter(HWND window, const RECT *area, LPCSTR name, LPCSTR value, double number) {
    using namespace ui;
    Wnd *w = Find(window);
    if (!DrawsItself(w)) return;
    InstallAccessibility();
    Watched &watched = Watch(w);
    if (!value) {
        if (watched.meterIface) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(watched.meterIface));
        watched.meterIface = nullptr;
        watched.meter.reset();
        return;
    }
    if (!watched.meter) watched.meter = std::make_unique<MeterState>();
    MeterState &m = *watched.meter;
    if (area) m.area = QRect(area->left, area->top, area->right - area->left, area->bottom - area->top);
    m.name = QString::fromUtf8(name ? name : "");
    m.value = QString::fromUtf8(value);
    m.number = number;
    if (!watched.meterIface) {
        watched.meterIface = new MeterInterface(window);
        QAccessible::registerAccessibleInterface(watched.meterIface);
    }
    if (QAccessible::isActive() && !watched.timer->isActive()) watched.timer->start();
}
