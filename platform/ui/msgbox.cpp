// Message boxes.  A box is modal to its owner (which is disabled while it
// is open) and runs its own loop on the queue, so device messages keep
// being handled behind it.  Under the test harness a box is answered
// without being shown (a queued answer, the handler's, else its default
// button), after an optional dwell during which its loop runs as usual.
#include <cstdio>
#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QPointer>
#include <deque>

#include "platform/system/clock.h"
#include "platform/test_ui.h"
#include "platform/ui/core.h"
#include "platform/ui/queue.h"

namespace ui {

namespace {

struct OpenBox {
    std::string text, caption;
    UINT flags;
    int result = 0;  // 0 while open
    QPointer<QMessageBox> box;
};
std::vector<OpenBox *> g_open;  // innermost last

std::deque<int> g_answers;
std::function<int(const TestMessageBoxRecord &)> g_handler;
unsigned g_dwellMs = 0;
std::vector<TestMessageBoxRecord> g_records;

int DefaultAnswer(UINT flags) {
    static const int kFirst[] = {IDOK, IDOK, IDABORT, IDYES, IDYES, IDRETRY};
    static const int kSecond[] = {IDOK, IDCANCEL, IDRETRY, IDNO, IDNO, IDCANCEL};
    static const int kThird[] = {IDOK, IDCANCEL, IDIGNORE, IDCANCEL, IDNO, IDCANCEL};
    UINT type = flags & MB_TYPEMASK;
    if (type > 5) type = 0;
    UINT def = flags & MB_DEFMASK;
    if (def == MB_DEFBUTTON2) return kSecond[type];
    if (def == MB_DEFBUTTON3) return kThird[type];
    return kFirst[type];
}

// The answer of a box that is ended without a choice (the program is quitting
// under it): the button that changes nothing, never Yes, OK to a question, or Retry.
int CancelAnswer(UINT flags) {
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return IDCANCEL;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    case MB_RETRYCANCEL: return IDCANCEL;
    default: return IDOK;
    }
}

bool Allowed(UINT flags, int answer) {
    switch (flags & MB_TYPEMASK) {
    case MB_OK: return answer == IDOK;
    case MB_OKCANCEL: return answer == IDOK || answer == IDCANCEL;
    case MB_ABORTRETRYIGNORE: return answer == IDABORT || answer == IDRETRY || answer == IDIGNORE;
    case MB_YESNOCANCEL: return answer == IDYES || answer == IDNO || answer == IDCANCEL;
    case MB_YESNO: return answer == IDYES || answer == IDNO;
    case MB_RETRYCANCEL: return answer == IDRETRY || answer == IDCANCEL;
    default: return answer == IDOK;
    }
}

struct ButtonMap {
    UINT type;
    QMessageBox::StandardButtons buttons;
};

int IdOf(QMessageBox::StandardButton b) {
    switch (b) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Abort: return IDABORT;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Ignore: return IDIGNORE;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return 0;
    }
}

QMessageBox::StandardButton ButtonOf(int id) {
    switch (id) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

QMessageBox::StandardButtons ButtonsOf(UINT flags) {
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_ABORTRETRYIGNORE: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case MB_YESNOCANCEL: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO: return QMessageBox::Yes | QMessageBox::No;
    case MB_RETRYCANCEL: return QMessageBox::Retry | QMessageBox::Cancel;
    default: return QMessageBox::Ok;
    }
}

QMessageBox::Icon IconOfFlags(UINT flags) {
    switch (flags & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// Runs the queue until the box has its answer.
void RunBoxLoop(OpenBox *b, uint64_t untilUs) {
    while (!b->result) {
        MSG m;
        if (untilUs != plat::kNever) {
            if (plat::NowUs() >= untilUs) return;
            if (!LoopNext(&m, nullptr, 0, 0, true, false)) {
                LoopIdleWait(untilUs);
                continue;
            }
        } else {
            LoopNext(&m, nullptr, 0, 0, true, true);
        }
        if (m.message == WM_QUIT) {
            // Leave the quit for the loop outside; the box ends as if cancelled.
            PostQuitMessage((int)m.wParam);
            if (!b->result) b->result = CancelAnswer(b->flags);
            return;
        }
        std::vector<Wnd *> modal = ModalStack();
        if (modal.empty() || !DialogNavigate(modal.back(), &m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
}

}  // namespace

// The width the box's frame needs for its whole title beside the window
// manager's icon and buttons, which would otherwise elide it: measured in the
// caption font made bold (window managers draw titles bold) with a quarter
// more for a window manager's own, often larger, title font, and room for an
// icon, three buttons and the gaps between them, each of the caption's height.
int TitleWidth(const QString &caption) {
    QFont f = QApplication::font("QMdiSubWindowTitleBar");
    f.setBold(true);
    int button = GetSystemMetrics(SM_CYCAPTION);
    return QFontMetrics(f).horizontalAdvance(caption) * 5 / 4 + 5 * button + 2 * GetSystemMetrics(SM_CXDLGFRAME) + 24;
}

bool OpenMessageBoxInfo(std::string *text, std::string *caption, UINT *flags) {
    if (g_open.empty()) return false;
    OpenBox *b = g_open.back();
    *text = b->text;
    *caption = b->caption;
    *flags = b->flags;
    return true;
}

QWidget *OpenMessageBoxWidget() { return g_open.empty() ? nullptr : g_open.back()->box.data(); }

bool AnswerOpenMessageBox(int result) {
    if (g_open.empty()) return false;
    OpenBox *b = g_open.back();
    if (!Allowed(b->flags, result)) return false;
    b->result = result;
    if (b->box) b->box->done(0);
    // The box's loop waits for a message: give it one so it sees the answer.
    PostMessage(nullptr, WM_NULL, 0, 0);
    return true;
}

namespace {
// A message box's buttons are the toolkit's own: the focus frame of its
// default button is drawn after the button has painted itself.
class DefaultButtonFocus : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject *obj, QEvent *ev) override {
        auto *b = qobject_cast<QPushButton *>(obj);
        if (ev->type() != QEvent::Paint || !b) return false;
        obj->event(ev);
        PaintDefaultButtonFocus(b);
        return true;
    }
};
}  // namespace

QMessageBox *NewMessageBox(QWidget *parent, const std::string &text, const std::string &caption, UINT type) {
    EnsureToolkitTranslations();
    QString body = QString::fromUtf8(text.c_str());
    body.replace("\r\n", "\n");
    auto *qb = new QMessageBox(IconOfFlags(type), QString::fromUtf8(caption.c_str()), body, ButtonsOf(type), parent);
    qb->setAttribute(Qt::WA_DeleteOnClose);
    qb->setWindowFlags(DialogFlags());
    qb->setDefaultButton(ButtonOf(DefaultAnswer(type)));
    if ((type & MB_TYPEMASK) == MB_OK || (type & MB_TYPEMASK) == MB_OKCANCEL ||
        (type & MB_TYPEMASK) == MB_YESNOCANCEL || (type & MB_TYPEMASK) == MB_RETRYCANCEL)
        qb->setEscapeButton(ButtonOf((type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL));
    // The layout decides the box's size: a spacer across it keeps it as wide as its title needs.
    if (auto *grid = qobject_cast<QGridLayout *>(qb->layout()))
        grid->addItem(new QSpacerItem(TitleWidth(qb->windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    return qb;
}

void ResetMessageBoxes() {
    g_answers.clear();
    g_handler = nullptr;
    g_dwellMs = 0;
    g_records.clear();
}

}  // namespace ui

using namespace ui;

namespace {
bool NobodyToAnswer() { return QGuiApplication::platformName() == QLatin1String("offscreen") && !AutomationActive(); }
}  // namespace

int WINAPI MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    EnsureApp(false);
    TestMessageBoxRecord rec;
    rec.text = text ? text : "";
    rec.caption = caption ? caption : "KELDAP";
    rec.flags = type;
    rec.owner = owner;
    rec.result = 0;

    Wnd *ow = Find(owner);
    while (ow && !ow->topLevel) ow = Find(ow->parent);
    HWND ownerTop = ow ? ow->h : nullptr;
    HWND prevFocus = FocusTracked();
    bool disabled = ownerTop && IsWindowEnabled(ownerTop);
    if (disabled) EnableWindow(ownerTop, FALSE);

    OpenBox box;
    box.text = rec.text;
    box.caption = rec.caption;
    box.flags = type;
    g_open.push_back(&box);
    NotifyMessageBoxOpened(box.text, box.caption, type);

    if (!HarnessActive() && NobodyToAnswer()) {
        // Offscreen with no automation channel (a scripted run on a server): no person can see
        // the box, so it takes its default button at once, and its text goes to standard error
        // so that what it said is not lost.
        std::fprintf(stderr, "keldap: %s: %s\n", box.caption.c_str(), box.text.c_str());
        box.result = DefaultAnswer(type);
    } else if (HarnessActive()) {
        if (ToolkitLayoutCheckOn())
            CheckToolkitLayout(NewMessageBox(ow && ow->frame ? ow->frame.data() : nullptr, box.text, box.caption, type),
                               "message box \"" + box.caption + "\" \"" + box.text.substr(0, 40) + "\"");
        if (g_dwellMs) RunBoxLoop(&box, plat::NowUs() + (uint64_t)g_dwellMs * 1000);
        if (!box.result) {
            int answer = 0;
            if (!g_answers.empty()) {
                answer = g_answers.front();
                g_answers.pop_front();
            } else if (g_handler) {
                answer = g_handler(rec);
            }
            box.result = answer && Allowed(type, answer) ? answer : DefaultAnswer(type);
        }
    } else {
        QWidget *parent = ow && ow->frame ? ow->frame.data() : nullptr;
        QMessageBox *qb = NewMessageBox(parent, box.text, box.caption, type);
        OpenBox *bp = &box;
        QObject::connect(qb, &QMessageBox::buttonClicked, [bp, qb](QAbstractButton *button) {
            int id = IdOf(qb->standardButton(button));
            if (id && !bp->result) bp->result = id;
            PostMessage(nullptr, WM_NULL, 0, 0);
        });
        QObject::connect(qb, &QDialog::finished, [bp](int) {
            if (!bp->result) bp->result = DefaultAnswer(bp->flags);
            PostMessage(nullptr, WM_NULL, 0, 0);
        });
        box.box = qb;
        qb->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        auto *focusFrame = new DefaultButtonFocus(qb);
        for (QAbstractButton *button : qb->buttons()) button->installEventFilter(focusFrame);
        qb->show();
        RunBoxLoop(&box, plat::kNever);
        if (box.box) box.box->close();
    }

    g_open.erase(std::remove(g_open.begin(), g_open.end(), &box), g_open.end());
    if (disabled && Find(ownerTop)) EnableWindow(ownerTop, TRUE);
    if (prevFocus && Find(prevFocus)) SetFocus(prevFocus);
    rec.result = box.result;
    g_records.push_back(rec);
    return box.result;
}

void TestQueueMessageBoxAnswer(int result) { g_answers.push_back(result); }
void TestSetMessageBoxHandler(std::function<int(const TestMessageBoxRecord &)> handler) {
    g_handler = std::move(handler);
}
void TestSetMessageBoxDwell(unsigned ms) { g_dwellMs = ms; }
const std::vector<TestMessageBoxRecord> &TestMessageBoxes() { return g_records; }
void TestClearMessageBoxes() { g_records.clear(); }
