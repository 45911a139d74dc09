// Private state of the windowing services: one record per window, menu and
// drawing object, reached through its handle.  Only platform/ui includes
// this (it brings in Qt).
//
// Handles are small numbers handed out from a counter and never reused, so
// a stale handle finds nothing.  A window's record lives from CreateWindow
// to the end of DestroyWindow; its Qt widgets are deleted with it.
#pragma once
#include <functional>

#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/ui/start.h"

class QMenuBar;
class QMenu;

class QMessageBox;
class QPushButton;

namespace ui {

enum class Kind { Custom, Dialog, Button, Edit, Static, Combo, ScrollBar, ListBox };

struct ClassRec {
    std::string name;  // as registered
    WNDCLASS wc;       // lpszClassName/lpszMenuName point into the strings below
    std::string menuName;
    bool menuIsId = false;
    Kind kind = Kind::Custom;
};

struct Wnd {
    HWND h = nullptr;
    const ClassRec *cls = nullptr;
    Kind kind = Kind::Custom;
    WNDPROCTYPE proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    HWND parent = nullptr;  // children only
    HWND owner = nullptr;   // top-level windows: the owner
    HINSTANCE instance = nullptr;
    std::string text;
    LONG_PTR userData = 0;
    std::vector<char> extra;  // cbWndExtra bytes

    // Widgets: `widget` is the client area (or the control itself); `frame`
    // is the top-level widget holding the menu bar and the client.
    QPointer<QWidget> widget;
    QPointer<QWidget> frame;
    QMenuBar *menuBar = nullptr;
    HMENU menu = nullptr;
    HMENU sysMenu = nullptr;
    bool topLevel = false;

    // Drawing: the backing image of a window that draws itself.
    QImage image;
    bool invalid = false;
    bool erase = false;
    RECT invalidRect{};
    std::map<std::pair<int, int>, std::string> lines;  // TextOut texts by (y, x)
    HFONT font = nullptr;                              // WM_SETFONT

    // Dialogs
    DLGPROC dlgProc = nullptr;
    bool dialogEnded = false;
    INT_PTR dialogResult = 0;
    bool modal = false;
    std::string templateName;
    LONG_PTR msgResult = 0;
    int baseX = 8, baseY = 16;  // dialog base units (average char width, height)
    int defId = IDOK;

    // Scroll bars (SCROLLBAR controls): what the program set
    int scrollMin = 0, scrollMax = 100, scrollPos = 0;
    // Combo boxes and list boxes: item data
    std::vector<LONG_PTR> itemData;
    // Edits: EM_LIMITTEXT (0: none)
    int limit = 0;
    // Radio and check buttons: state for the non-auto kinds
    int check = 0;

    bool acceptFiles = false;
    bool destroying = false;
    bool created = false;
    int sentCx = -1, sentCy = -1;  // the size last reported in WM_SIZE
    RECT windowRect{};             // top-level: the window rectangle the program sees (frame included)
};

// ---- window table
Wnd *Find(HWND h);
Wnd *FromWidget(QObject *widget);  // the window whose widget (or a child of it) this is
HWND NewWindowHandle();
void Register(Wnd *w);
void Unregister(HWND h);
std::vector<Wnd *> AllWindows();           // creation order
std::vector<Wnd *> Children(HWND parent);  // z-order (= tab order)
void MoveInZOrder(Wnd *w, HWND after);     // after HWND_TOP: first
HWND MainWindow();                         // the first top-level non-dialog window
void SetFocusTracked(HWND h);
HWND FocusTracked();
// SetFocus for a move made with the keyboard (Tab, the arrow keys of a dialog):
// from then on the window draws where the focus is.
void SetFocusByKeyboard(HWND h, Qt::FocusReason reason);
// The window marks its focused control from now on.
void MarkKeyboardFocus(QWidget *window);
// Called after a push button has painted itself: the style draws a default
// button as it draws a focused one, so a focused default button in a marked
// window gets the focus frame inside as well.
void PaintDefaultButtonFocus(QPushButton *b);

// ---- sizes of the frame the program sees around a top-level client area
struct FrameMetrics {
    int border;  // each side
    int caption;
    int menu;  // 0 without a menu
};
FrameMetrics FrameFor(const Wnd *w);
// Screen position of the client area's top-left corner.
QPoint ClientOrigin(const Wnd *w);
// The client widget's size changed: resize the image, invalidate, WM_SIZE.
void ClientResized(Wnd *w);
// The frame width a top-level window needs so that the window manager shows its
// whole title (msgbox.cpp).
int TitleWidth(const QString &caption);
QWidget *NewCanvas(Wnd *w, QWidget *parent);
QWidget *NewFrame(Wnd *w);
// The window manager's decorations for a top-level window of this style: a
// title, a system menu and a close button, a minimize button only with
// WS_MINIMIZEBOX, a maximize button only for a window that can be resized.
Qt::WindowFlags TopLevelFlags(DWORD style, bool dialog);
// Those of a dialog or message box of the toolkit's own.
Qt::WindowFlags DialogFlags();
// Before a dialog's window is first mapped: makes a window manager that draws
// buttons the flags leave out draw only those the dialog has (decor.cpp).
void PrepareDecorations(QWidget *window);
// A message box of the toolkit's as MessageBox shows it (msgbox.cpp).
QMessageBox *NewMessageBox(QWidget *parent, const std::string &text, const std::string &caption, UINT type);
// The tests' layout check of the toolkit's windows (testing/layout.cpp): whether
// it is on, and checking one window, which is shown off the screen, then deleted.
bool ToolkitLayoutCheckOn();
void CheckToolkitLayout(QWidget *window, const std::string &what,
                        const std::function<void(QWidget *)> &shown = nullptr);
HDROP NewDrop(const std::vector<std::string> &paths, POINT pt, bool inClient);
HWND ActiveWindowTracked();
void SetActiveTracked(HWND h);
// Raises a top-level frame above the others (not on the offscreen platform).
void RaiseTop(QWidget *frame);

// ---- window classes (classes.cpp)
ClassRec *FindClass(const char *name);  // a registered class; nullptr for none
Kind KindOfClass(const char *name);     // Custom for any name but a predefined class's
// The record of a predefined class (a control's or a dialog's), made on first use.
const ClassRec *PredefinedClass(Kind kind, const char *name);
void ForgetClasses();  // every registered class (test reset)

// ---- the toolkit (EnsureApp in start.h)
bool AppRunning();
// The toolkit's own texts (its boxes' buttons, the file dialogs) in the
// interface's language: loaded before the first box or file dialog is shown.
void EnsureToolkitTranslations();
// The language the program chose for the toolkit's texts (SetThreadUILanguage;
// 0: the locale's), and whether they are Japanese.
void SetToolkitLanguage(LANGID lang);
LANGID ToolkitLanguage();
bool ToolkitJapanese();
// The toolkit's plugin folders out of sight while the main window is made (the start reads PNG
// images only: see qtglue.cpp), and in sight again; each at once when it is so already.
void HideImagePlugins();
void ShowImagePlugins();
bool HarnessActive();  // the test harness answers boxes and dialogs
void SetHarnessActive(bool on);

// ---- drawing
void InvalidateAll(Wnd *w, bool erase);
void ResizeImage(Wnd *w, int cx, int cy);
QColor ToQColor(COLORREF c);
COLORREF FromQColor(const QColor &c);
QColor SysColor(int index);
QFont FontOf(HFONT font);
// Whether all the font's characters advance alike, as measured (not as the face declares).
bool MeasuredFixedPitch(const QFont &f);
QIcon IconOf(HICON icon);
Qt::CursorShape CursorShapeOf(HCURSOR cursor);  // the Qt font of a font handle (stock or created)
HFONT StockFont(int which);
void RecordText(Wnd *w, int x, int y, const std::string &text);
// ---- accessibility (access.cpp)
void InstallAccessibility();   // the interfaces of windows that draw themselves
void NoteTextDrawn(Wnd *w);    // their text changed: announce it soon
void LinkLabels(HWND dialog);  // a static text before an edit or combo box labels it
bool PaintPending();           // a visible window waits for its WM_PAINT

// ---- controls (controls/)
// The widget of a new control, made by its class.
QWidget *CreateControlWidget(Wnd *w, QWidget *parentWidget);
void ApplyText(Wnd *w);        // w->text to the widget
std::string ReadText(Wnd *w);  // the widget's text
void ApplyFont(Wnd *w, HFONT font);
// The height a control takes for the height asked: a combo box's includes
// its list, of which only the closed part is the widget.
int ControlHeight(const Wnd *w, int cy);
std::string StripMnemonic(const std::string &text, bool keepAmpersands);
QString MenuText(const std::string &text);  // "&" kept, double mnemonic made single

// ---- dialogs and menus
LRESULT CALLBACK DefDlgProcInternal(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
bool DialogNavigate(Wnd *dialog, MSG *msg);
std::vector<Wnd *> ModalStack();
void RebuildMenuBar(Wnd *w);
void ShowSystemMenu(Wnd *w, QPoint globalPos);
void DestroyMenuTree(HMENU menu);

// ---- keys
UINT VirtualKeyOf(int qtKey, const QString &text);
int QtKeyOf(UINT vk);
void NoteModifiers(Qt::KeyboardModifiers mods);
bool Replaying();
void ReplayKey(Wnd *w, const MSG &msg);
void ForgetKey(const MSG &msg);
void ForgetKeysOf(HWND h);
void InstallKeyFilterOnApp();

// ---- the system's facts and the tests' overrides of them (system.cpp)
int OemCharSet();               // the character set of the interface's language (SHIFTJIS_CHARSET for Japanese)
void ForgetNonClientMetrics();  // the desktop's fonts changed: measure the frame again
void ResetSystemOverrides();
void SetOemCharSetOverride(int cs);
void SetSysColorOverride(int index, COLORREF c);
void SetNonClientOverride(const NONCLIENTMETRICS *m);
bool ScreenSaverInhibited();
HCURSOR CurrentCursor();

// ---- what the test reset clears, folder by folder
void DestroyEverything();  // every window, menu and timer (window.cpp)
void ResetMessageBoxes();
void ResetFileDialogs();
void ResetDrops();
void ForgetStockFonts();  // the stock fonts are made again on next use (text.cpp)

// ---- file dialogs (commdlg.cpp): the next one's answer, a path or nullopt for Cancel
void QueueNextFile(std::optional<std::string> answer);

// ---- message boxes (msgbox.cpp) and the session's end (session.cpp)
bool OpenMessageBoxInfo(std::string *text, std::string *caption, UINT *flags);
bool AnswerOpenMessageBox(int result);
// The widget of the open message box (nullptr under the harness, which shows none).
QWidget *OpenMessageBoxWidget();
// WM_QUERYENDSESSION to the main window; what it answered.
BOOL SendQueryEndSession();

// ---- the test services' listener (qtglue.cpp)
// The harness and the automation channel (platform/testing) hear of dialogs and message boxes
// through this, set when either starts; without it nobody listens and no client answers.
struct TestListener {
    bool (*automationActive)();  // a client of the automation channel is there to answer
    void (*dialogOpened)(Wnd *dialog);
    void (*messageBoxOpened)(const std::string &text, const std::string &caption, UINT flags);
};
void SetTestListener(const TestListener &listener);
bool AutomationActive();
void NotifyDialogOpened(Wnd *dialog);
void NotifyMessageBoxOpened(const std::string &text, const std::string &caption, UINT flags);

}  // namespace ui
