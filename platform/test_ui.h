// Test control of the windowing services, and the automation channel.
//
// In-process tests run the whole program without PlatformMain:
//
//   TestUiStart(true, &KeldapResources);   // offscreen Qt, virtual clock
//   ... create windows or call the program's own start-up ...
//   TestQueueMessageBoxAnswer(IDYES);
//   TestClickDlgItem(IDOK);
//   TestRunFor(60000);                     // a virtual minute, in milliseconds of real time
//   EXPECT_EQ(TestMessageBoxes().size(), 1u);
//   TestUiReset();                         // every window gone, queue and records empty
//
// Contract: call from the UI thread (the thread that called TestUiStart).
// While the harness runs, nothing waits for a person: a message box takes
// the next queued answer, else the handler's, else its default button; a
// file dialog takes the next queued answer, else it is cancelled.  Both are
// recorded.  Every setter holds until TestUiReset().
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "types.h"
#include "resource.h"
#include "user.h"

// ---------------------------------------------------------------- start, reset, run
// Starts Qt on the offscreen platform (unless a QApplication exists), the
// stand-in's services, and optionally the virtual clock at 0.  Safe to call
// again: the second call only switches the clock and the resources.  Unless
// the test has set XDG_STATE_HOME, it points it at a private folder removed at
// exit, so notes of recordings (journal.h) never reach the user's own.
void TestUiStart(bool virtualClock = true, const RESOURCEMODULE *resources = nullptr);
// Destroys every window (WM_DESTROY is sent as usual), empties the queue,
// kills the timers, forgets answers, records and overrides, clears a posted
// quit and puts the real facts back.
void TestUiReset();
HINSTANCE TestInstance();

// Dispatches posted messages, paints and due timers until nothing is left
// without time passing.
void TestRunUntilIdle();
// Runs the loop for ms of clock time: on the virtual clock time jumps from
// event to event, so this returns as soon as the work is done.
void TestRunFor(unsigned ms);
// Runs until pred() is true (checked after every message) or maxMs of
// clock time passed; returns pred()'s last answer.
bool TestRunUntil(const std::function<bool()> &pred, unsigned maxMs);
// TRUE once PostQuitMessage ran (the harness loop stops at WM_QUIT and
// leaves it recorded here).
bool TestQuitPosted(int *exitCode = nullptr);

// ---------------------------------------------------------------- message boxes
struct TestMessageBoxRecord {
    std::string text;
    std::string caption;  // as shown ("KELDAP" when NULL was passed)
    UINT flags;
    HWND owner;
    int result;  // what MessageBox returned
};
// Answers used in order, one per box.
void TestQueueMessageBoxAnswer(int result);
// Asked when no queued answer is left; returns the result (0: use the
// default button).  nullptr removes it.
void TestSetMessageBoxHandler(std::function<int(const TestMessageBoxRecord &)> handler);
// Keeps each box open for ms of clock time, its modal loop dispatching the
// queue meanwhile, before it is answered (re-entry tests).  0: answered at once.
void TestSetMessageBoxDwell(unsigned ms);
const std::vector<TestMessageBoxRecord> &TestMessageBoxes();
void TestClearMessageBoxes();

// ---------------------------------------------------------------- file dialogs
struct TestFileDialogRecord {
    bool save;
    std::string title;
    std::string initialDir;
    std::string initialFile;
    std::vector<std::string> filters;  // description, patterns, description, ...
    std::vector<std::string> labels;   // each filter's label as the dialog shows it
    DWORD filterIndex;
    DWORD flags;
    bool cancelled;
    std::string result;  // the path given back
};
// The next open or save dialog returns this path (written to lpstrFile as
// the dialog would, with its title, offsets and the buffer-size check).
void TestNextFileDialog(const char *path);
void TestNextFileDialogCancel();
const std::vector<TestFileDialogRecord> &TestFileDialogs();

// ---------------------------------------------------------------- scripted steps
// A modal loop cannot return to the test while its dialog is open, so the
// test hands in what to do beforehand:
// runs once, inside the loop, when the next modal dialog has opened (after
// WM_INITDIALOG); it may click, type, read and end the dialog.  Actions are
// used in order, one per dialog.
void TestOnNextDialog(std::function<void(HWND dialog)> action);
// Runs once when a waiting loop finds that nothing will ever happen on the
// virtual clock (one action per such stall, in order).  With no action
// left, an open modal dialog is cancelled (IDCANCEL) and otherwise WM_QUIT
// is posted, each with a note on standard error, so a test never hangs.
void TestOnStall(std::function<void()> action);

// ---------------------------------------------------------------- acting as a user
// Every action is delivered the way the user's would be (through Qt, so the
// control's own messages, notifications and the queue all take part) and
// then the queue is run until idle.
HWND TestActiveDialog();                      // the innermost open modal dialog, or NULL
std::string TestDialogTemplate(HWND dialog);  // its resource name
// Clicks the control (button, check box, radio button).
BOOL TestClick(HWND control);
// The control `id` of the active dialog, else of the main window.
BOOL TestClickDlgItem(int id);
// Replaces an edit control's text as typing would (EN_CHANGE follows).
BOOL TestTypeText(HWND edit, const char *text);
// Selects entry index of a combo box as the user would (CBN_SELCHANGE follows).
BOOL TestSelectCombo(HWND combo, int index);
// A scroll-bar action with a standard SB_ code (pos for the thumb codes).
BOOL TestScroll(HWND scrollbar, int code, int pos = 0);
// A key press (down and up) to `target`, or to the focused window when NULL.
void TestKey(UINT virtKey, bool ctrl = false, bool shift = false, HWND target = nullptr);
// A mouse click at client coordinates of a window that draws itself
// (WM_LBUTTONDOWN / WM_LBUTTONUP; right: on a top-level window's background
// it opens the system menu).
BOOL TestClickAt(HWND hwnd, int x, int y, bool right = false);
// Drops absolute paths on the window (WM_DROPFILES when it accepts files).
BOOL TestDropFiles(HWND hwnd, const std::vector<std::string> &paths);
// Chooses an item of the window's system menu (WM_SYSCOMMAND).
void TestSysCommand(HWND hwnd, UINT id);
// Opens the window's menu bar as a click would (WM_INITMENU), then chooses
// item `id` (WM_COMMAND posted; 0: closes the menu without a choice).
void TestChooseMenuItem(HWND hwnd, UINT id);
// The session manager asks to end the session: WM_QUERYENDSESSION to the
// main window, as SIGTERM does.  Returns what the window answered.
BOOL TestEndSession();

// ---------------------------------------------------------------- reading the screen
struct TestMenuItem {
    UINT id;           // 0 for a popup or separator
    std::string text;  // as given to the menu, "&" and "\t" included
    bool enabled;
    bool checked;
    bool popup;
    bool separator;
};
std::vector<TestMenuItem> TestMenuItems(HMENU menu);  // one level
struct TestTextLine {
    int x;
    int y;
    std::string text;
};
// Every text drawn with TextOut (or DrawText, at its rectangle's corner)
// into the window since it was created, the newest per position, ordered by
// y then x.
std::vector<TestTextLine> TestTextLines(HWND hwnd);
// A pixel of the window's backing image (client coordinates), CLR_INVALID
// outside it or for a window without one.
COLORREF TestGetPixel(HWND hwnd, int x, int y);
// A PNG of the window as shown (frame excluded).  TRUE when written.
BOOL TestSaveWindowPng(HWND hwnd, const char *path);
// What a control's text needs and what the control leaves for it, in
// pixels, measured in the control's own font: the width of its widest line
// (for a static that wraps, of the lines wrapped at the room's width) and the
// height of its lines.  The room is the control's size less what its look
// takes (a check box's box, a button's frame).  FALSE for a control without
// a text of this kind (edits, lists, scroll bars, icons, an empty text).
struct TestTextFit {
    int needWidth, needHeight;
    int roomWidth, roomHeight;
};
BOOL TestControlTextFit(HWND control, TestTextFit *fit);
// The layout check of the system's own windows: while on, every message box
// and file dialog the harness answers is also made as it would be shown,
// laid out at its own size and checked: every control inside the window,
// no two overlapping, every text whole in its control's font, every choice
// of a list whole, every column as wide as its title (and the short columns
// as wide as what they show).  Turning it on or off forgets what it found.
void TestCheckToolkitLayouts(bool on);
// One line per offence since: the window, the control and the pixels.
std::vector<std::string> TestToolkitLayoutOffences();
// The window the stand-in takes as the program's main window (the first
// top-level window created that is not a dialog), or NULL.
HWND TestMainWindow();
// TRUE while SPI_SETSCREENSAVEACTIVE has the screen saver off.
bool TestScreenSaverInhibited();
HCURSOR TestCurrentCursor();

// ---------------------------------------------------------------- facts reported
// The OEM font's character set (128 Japanese, 255 other); -1: from the locale.
void TestSetOemCharSet(int charSet);
void TestSetSysColor(int index, COLORREF color);
// nullptr: the desktop's real metrics again.
void TestSetNonClientMetrics(const NONCLIENTMETRICS *metrics);
// Sends WM_WININICHANGE to every top-level window, as a change of the
// desktop's fonts or palette does.
void TestBroadcastSettingChange();

// ---------------------------------------------------------------- the automation channel
// For end-to-end checks from outside the process.  When the environment
// variable KELDAP_AUTOMATION names a file or FIFO, PlatformMain reads one
// command per line from it and writes one JSON object per line to the file
// named by KELDAP_AUTOMATION_OUT (default: standard output), flushed after
// each.  Commands run on the UI thread in the order given, inside whichever
// loop is running (the main loop, a dialog's, a message box's).  Every reply
// has "ok" (true or false) and "error" (a text) when it failed.  A FIFO is
// reopened when its writer closes it; a plain file is read to its end once.
// Unasked lines are events:
//   {"event":"messagebox","text":...,"caption":...,"flags":N}  a box opened
//   {"event":"dialog","title":...,"template":...}             a dialog opened
//   {"event":"exit","code":N}                                   the program ends
//
//   state            {"ok":true,"title":T,"mode":"none"|"play"|"record",
//                     "running":B,"paused":B,"file":F,
//                     "menu":[{"id":N,"text":T,"enabled":B,"checked":B},...],
//                     "controls":[{"id":N,"class":C,"text":T,"enabled":B,
//                                  "visible":B,"focused":B},...],
//                     "lines":[{"x":N,"y":N,"text":T},...]}
//                    menu: every command item of the main window's menu, depth
//                    first; controls: the main window's children; lines: the
//                    texts last drawn with TextOut in its client area, the
//                    newest per position.  mode, running, paused and file come
//                    from the program (AutomationSetStateProc); without one
//                    they are "none", false, false and "".
//   dialog           {"ok":true,"dialog":null} or {"ok":true,"dialog":{"title":T,
//                    "template":NAME,"width":W,"height":H,"style":S,"controls":[{"id":N,
//                    "class":C,"text":T,"enabled":B,"visible":B,"checked":B
//                    [,"items":[T,...],"selected":N]},...]}}  (the innermost modal
//                    dialog; width and height of its client area in pixels, S its
//                    window style)
//   messagebox       {"ok":true,"messagebox":null} or {"ok":true,"messagebox":
//                    {"text":T,"caption":T,"flags":N[,"width":W,"buttons":[T,...]]}}
//                    (width and buttons for a box shown on the screen)
//   texts            {"ok":true,"window":T,"texts":[T,...]}: the labels', buttons'
//                    and column headers' texts of the toolkit's top modal window
//                    (a message box, a file dialog), else of the active window
//   answer N         ends the open message box with result N (1 OK, 2 Cancel,
//                    6 Yes, 7 No)
//   command ID       posts WM_COMMAND ID to the main window
//   click ID         clicks that control of the active dialog, or of the main
//                    window when no dialog is open, as a user would
//   settext ID TEXT  replaces an edit control's text as typing would (the rest
//                    of the line, after one blank, is the text)
//   select ID N      selects entry N (0-based) of a combo box
//   scroll ID CODE [POS]  a scroll-bar action with a standard SB_ code
//   key NAME [ctrl] [shift]  a key press to the focused window: F1..F12, Tab,
//                    Return, Escape, Space, Left, Right, Up, Down, Home, End,
//                    PageUp, PageDown, Delete, Backspace, a letter or digit
//   syscommand ID    WM_SYSCOMMAND ID to the active window
//   nextfile PATH / nextfile cancel  how the next open or save dialog ends
//   drop PATH...     drops files on the main window (paths split at blanks;
//                    a path with blanks in double quotes)
//   sync             replies once the queue is empty
//   wait MS          replies after MS milliseconds of clock time
//   shot PATH        saves a PNG of the active window
// A command that is not understood replies {"ok":false,"error":...}.
struct AUTOMATIONSTATE {
    int mode;  // 0 none, 1 play, 2 record
    BOOL running;
    BOOL paused;
    const char *file;  // UTF-8 path of the current file, or ""
};
typedef void (*AUTOMATIONSTATEPROC)(AUTOMATIONSTATE *state);
// The program tells the channel where its state lives.
void AutomationSetStateProc(AUTOMATIONSTATEPROC proc);
// Starts the channel from the environment (PlatformMain does this).
// FALSE when KELDAP_AUTOMATION is not set or cannot be opened.
BOOL AutomationStartFromEnvironment();
// Starts it on explicit paths (out nullptr: standard output).
BOOL AutomationStart(const char *commandPath, const char *outPath);
// Writes the exit event and stops the channel.
void AutomationStop(int exitCode);
// Adds one command line to the channel of a started automation, as if read from
// its file; it runs from the loop's next step (for the fuzzing of the channel).
void AutomationQueueLine(const std::string &line);
// Forgets the lines not yet run and a pending `wait`.
void AutomationDropLines();
