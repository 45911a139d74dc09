// Windows, the queue, controls outside dialogs, menus, timers and boxes.
#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QImageReader>
#include <QLibraryInfo>
#include <QMenuBar>
#include <QWidget>
#include <QMetaObject>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/platform_ui/ui_fixture.h"

namespace {

// These lists are globals because a window procedure is a plain function and gets no pointer to
// the fixture. SetUp empties them, so counts do not carry over between tests run in one process.
std::vector<UINT> Seen;        // messages the test window's procedure received
std::vector<MSG> Commands;     // its WM_COMMANDs
std::vector<UINT> ButtonKeys;  // WM_KEYDOWN codes the subclassed button saw
// The button's procedure from before subclassing. CONTROLPROC forwards to it, so it must be set
// before the button handles its next message.
WNDPROCTYPE ButtonProc = nullptr;

// Limits Seen to messages of a window's life, since the tests compare the whole list exactly.
// Adding a message here changes what those expected lists must contain.
bool Interesting(UINT m) {
    switch (m) {
    case WM_GETMINMAXINFO:
    case WM_NCCREATE:
    case WM_NCCALCSIZE:
    case WM_CREATE:
    case WM_SIZE:
    case WM_MOVE:
    case WM_SHOWWINDOW:
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_DESTROY:
    case WM_NCDESTROY: return true;
    }
    return false;
}

// Records a message before passing it on, so Seen keeps the order of arrival even when the default
// handling sends further messages from inside. Commands are kept with both parameters, as tests
// check the id and the packed notification; time and point are left zero.
LRESULT CALLBACK WNDPROC(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (Interesting(m)) Seen.push_back(m);
    if (m == WM_COMMAND) Commands.push_back(MSG{h, m, w, l, 0, {0, 0}});
    return DefWindowProc(h, m, w, l);
}

// Only listens: each message still goes on to the button's former procedure, without which Space
// would no longer press it.
LRESULT CALLBACK CONTROLPROC(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_KEYDOWN) ButtonKeys.push_back((UINT)w);
    return CallWindowProc(ButtonProc, h, m, w, l);
}

struct WindowTest : UiTest {
    void SetUp() override {
        UiTest::SetUp();
        Seen.clear();
        Commands.clear();
        ButtonKeys.clear();
        WNDCLASS wc{};
        wc.lpfnWndProc = WNDPROC;
        wc.hInstance = TestInstance();
        // A system colour index plus one may stand in for a brush handle; the one is added so that
        // colour index 0 is not mistaken for no brush.
        wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
        wc.lpszClassName = "TestWindow";
        wc.lpszMenuName = "testmenu";  // names compare without regard to case
        ASSERT_NE(RegisterClass(&wc), 0);
    }
    // Makes a 300 by 200 top-level window that stays hidden until ShowWindow, since the default
    // style lacks WS_VISIBLE. No menu handle is passed, so the class's menu name supplies the menu
    // bar.
    HWND Make(DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU) {
        return CreateWindow("TestWindow", "Test", style, 10, 10, 300, 200, nullptr, nullptr, TestInstance(), nullptr);
    }
};

TEST_F(WindowTest, CreationShowAndDestructionSendTheDocumentedOrder) {
    HWND h = Make();
    ASSERT_TRUE(h);
    // WM_COMMAND packs the control's handle into 16 bits of lParam here, so a larger handle would
    // lose its upper part on the way.
    EXPECT_LT((uintptr_t)h, 0x10000u) << "handles must fit WM_COMMAND's low word";
    EXPECT_EQ(Seen, (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));
    Seen.clear();
    ShowWindow(h, SW_SHOWNORMAL);
    EXPECT_EQ(Seen, (std::vector<UINT>{WM_SHOWWINDOW, WM_ACTIVATE, WM_SETFOCUS}));
    Seen.clear();
    // For a child window the menu argument is its control id, here 5. The child shares the class
    // and so writes into the same Seen list, which is why the list is cleared again after its
    // creation.
    HWND child =
        CreateWindow("TestWindow", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, h, (HMENU)5, TestInstance(), nullptr);
    Seen.clear();
    DestroyWindow(h);
    // Both windows get WM_DESTROY before either gets WM_NCDESTROY. Seen holds message codes
    // without handles, so this checks the grouping and not which window came first.
    EXPECT_EQ(Seen, (std::vector<UINT>{WM_DESTROY, WM_DESTROY, WM_NCDESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0)) << "a destroyed window takes no posts";
}

// The outer size stays exactly as asked, and the client area is what remains. A client rectangle
// starts at 0,0, so its right and bottom are the width and height. The menu row is subtracted
// because the class brings a menu.
TEST_F(WindowTest, ClientAreaIsTheWindowLessItsFrameCaptionAndMenu) {
    HWND h = Make();
    RECT wr, cr;
    GetWindowRect(h, &wr);
    GetClientRect(h, &cr);
    EXPECT_EQ(wr.right - wr.left, 300);
    EXPECT_EQ(wr.bottom - wr.top, 200);
    EXPECT_EQ(cr.right, 300 - 2 * GetSystemMetrics(SM_CXDLGFRAME));
    EXPECT_EQ(cr.bottom,
              200 - 2 * GetSystemMetrics(SM_CYDLGFRAME) - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYMENU));
    // A child placed by screen coordinates lands where GetWindowRect says.
    HWND b = CreateWindow("BUTTON", "x", WS_CHILD | WS_VISIBLE, 7, 9, 40, 20, h, (HMENU)1, TestInstance(), nullptr);
    // GetWindowRect answers in screen coordinates; ScreenToClient takes the corner back into the
    // parent's, where it must again be the 7,9 passed at creation.
    RECT br;
    GetWindowRect(b, &br);
    POINT p{br.left, br.top};
    ScreenToClient(h, &p);
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 9);
}

TEST_F(WindowTest, ButtonClickReachesTheParentAsWmCommand) {
    HWND h = Make();
    ShowWindow(h, SW_SHOW);
    HWND b = CreateWindow("BUTTON", "&Play", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 80, 24, h, (HMENU)108,
                          TestInstance(), nullptr);
    ASSERT_TRUE(TestClick(b));
    ASSERT_EQ(Commands.size(), 1u);
    // The packing is that of 16-bit Windows: wParam is the bare control id, and lParam has the
    // control's handle in its low word and the notification code in its high word.
    EXPECT_EQ(Commands[0].wParam, 108u);
    EXPECT_EQ(LOWORD(Commands[0].lParam), (WORD)(uintptr_t)b);
    EXPECT_EQ(HIWORD(Commands[0].lParam), BN_CLICKED);
    // The count must still be 1 after the refused click, which shows that no command slipped
    // through as well as that TestClick returned false.
    EnableWindow(b, FALSE);
    EXPECT_FALSE(TestClick(b)) << "a disabled button cannot be clicked";
    EXPECT_EQ(Commands.size(), 1u);
}

TEST_F(WindowTest, SubclassedButtonSeesItsOwnKeysAndSpaceStillClicks) {
    HWND h = Make();
    ShowWindow(h, SW_SHOW);
    HWND b = CreateWindow("BUTTON", "Stop", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 10, 10, 80, 24, h,
                          (HMENU)109, TestInstance(), nullptr);
    // SetWindowLong installs the new procedure and returns the one it replaces, which is the only
    // way to get hold of it for CONTROLPROC. Keys are sent only after this.
    ButtonProc = (WNDPROCTYPE)SetWindowLong(b, GWL_WNDPROC, (LONG_PTR)CONTROLPROC);
    ASSERT_TRUE(ButtonProc);
    EXPECT_EQ(GetWindowLong(b, GWL_WNDPROC), (LONG_PTR)CONTROLPROC);
    SetFocus(b);
    EXPECT_EQ(GetFocus(), b);
    TestKey(VK_F1);
    // The second argument holds Ctrl down. The button is expected to record 'R' alone, with no
    // separate entry for the Ctrl key.
    TestKey('R', true);
    TestKey(VK_SPACE);
    EXPECT_EQ(ButtonKeys, (std::vector<UINT>{VK_F1, 'R', VK_SPACE}));
    // The key went back to the widget through CallWindowProc, so Space pressed it.
    ASSERT_EQ(Commands.size(), 1u);
    EXPECT_EQ(Commands[0].wParam, 109u);
}

TEST_F(WindowTest, KeyStateFollowsTheKeyBeingHandled) {
    // Static because a member function of a local struct cannot use the test's ordinary local
    // variables.
    static SHORT ctrl, shift;
    struct Probe {
        static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
            if (m == WM_KEYDOWN && w == 'P') {
                // GetKeyState sets the top bit for a key that is down, which makes the SHORT
                // negative. That is why the checks compare with 0 instead of with a fixed value.
                ctrl = GetKeyState(VK_CONTROL);
                shift = GetKeyState(VK_SHIFT);
            }
            return DefWindowProc(h, m, w, l);
        }
    };
    WNDCLASS wc{};
    wc.lpfnWndProc = Probe::Proc;
    wc.lpszClassName = "KeyProbe";
    RegisterClass(&wc);
    HWND h =
        CreateWindow("KeyProbe", "", WS_OVERLAPPED | WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(h, SW_SHOW);
    // The two flags are Ctrl and Shift, in that order. Swapping them in the second call also
    // proves that Ctrl does not linger from the first.
    TestKey('P', true, false, h);
    EXPECT_LT(ctrl, 0);
    EXPECT_GE(shift, 0);
    TestKey('P', false, true, h);
    EXPECT_GE(ctrl, 0);
    EXPECT_LT(shift, 0);
}

// The window sits at 30,30 on the screen while the click is given as 17,23 inside it. The message
// must carry 17 in the low word and 23 in the high word, with neither the window's position nor
// its frame added.
TEST_F(WindowTest, MouseClicksArriveInClientCoordinates) {
    static std::vector<MSG> mouse;
    struct Probe {
        static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
            if (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP) mouse.push_back(MSG{h, m, w, l, 0, {0, 0}});
            return DefWindowProc(h, m, w, l);
        }
    };
    // The static list outlives the test body, so it is emptied here in case the test is repeated
    // in one process.
    mouse.clear();
    WNDCLASS wc{};
    wc.lpfnWndProc = Probe::Proc;
    wc.lpszClassName = "MouseProbe";
    RegisterClass(&wc);
    HWND h = CreateWindow("MouseProbe", "", WS_OVERLAPPED | WS_CAPTION, 30, 30, 200, 150, nullptr, nullptr, nullptr,
                          nullptr);
    ShowWindow(h, SW_SHOW);
    ASSERT_TRUE(TestClickAt(h, 17, 23));
    ASSERT_EQ(mouse.size(), 2u);
    EXPECT_EQ(mouse[0].message, (UINT)WM_LBUTTONDOWN);
    EXPECT_EQ(mouse[0].wParam, (WPARAM)MK_LBUTTON);
    EXPECT_EQ(LOWORD(mouse[0].lParam), 17);
    EXPECT_EQ(HIWORD(mouse[0].lParam), 23);
    EXPECT_EQ(mouse[1].message, (UINT)WM_LBUTTONUP);
}

TEST_F(WindowTest, PostsFromAnotherThreadArriveInOrderAndWakeTheLoop) {
    HWND h = Make();
    std::thread t([h] {
        for (int i = 0; i < 50; ++i) PostMessage(h, WM_COMMAND, 1000 + i, 0);
    });
    // Joining before the loop runs means that all 50 posts are already queued, so the ids must
    // come out as 1000 to 1049 whatever the thread timing was.
    t.join();
    TestRunUntilIdle();
    ASSERT_EQ(Commands.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(Commands[i].wParam, (WPARAM)(1000 + i));
}

// Messages waiting in the queue are handled before the toolkit's own pending
// work (a device's buffers handed back while a window is first shown are
// refilled at once), but a window that keeps posting to itself still lets the
// toolkit run after a few of them.
TEST_F(WindowTest, PostedMessagesGoBeforeTheToolkitsWorkWithoutStarvingIt) {
    static int handled, handledWhenToolkitRan;
    struct Poster {
        static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
            // A chain of single posts: messages 1 to 99 each post the next and the 100th posts
            // nothing, so the stream ends by itself. The message is tested first so that others do
            // not raise the count.
            if (m == WM_USER && ++handled < 100) PostMessage(h, WM_USER, 0, 0);
            return DefWindowProc(h, m, w, l);
        }
    };
    handled = 0;
    // A value no real run can record. If the toolkit's callback never runs, -1 stays and the lower
    // bound below fails.
    handledWhenToolkitRan = -1;
    WNDCLASS wc{};
    wc.lpfnWndProc = Poster::Proc;
    wc.lpszClassName = "Poster";
    RegisterClass(&wc);
    HWND h = CreateWindow("Poster", "", WS_OVERLAPPED | WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(h, SW_SHOW);
    // Clears the work left over from showing the window, so that what follows measures only the
    // post and the callback.
    TestRunUntilIdle();
    PostMessage(h, WM_USER, 0, 0);
    // The queued connection puts the callback into the toolkit's event queue instead of calling it
    // on the spot. It notes how many posts had been handled when its turn came.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { handledWhenToolkitRan = handled; }, Qt::QueuedConnection);
    // The count is tested before GetMessage, because after the 100th message nothing more is
    // posted and GetMessage would wait on an empty queue.
    MSG m;
    while (handled < 100 && GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
    // A recorded 0 would mean that the callback overtook the message posted before it; 1 to 10 is
    // accepted, and more means the posts held the toolkit back too long.
    EXPECT_GE(handledWhenToolkitRan, 1) << "the toolkit ran before the message already posted";
    EXPECT_LE(handledWhenToolkitRan, 10) << "the toolkit waited behind a stream of posts";
}

TEST_F(WindowTest, TimersFireOnTheVirtualClockAndStopWhenKilled) {
    static int ticks;
    struct Counter {
        static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
            if (m == WM_TIMER && w == 1) ++ticks;
            return DefWindowProc(h, m, w, l);
        }
    };
    ticks = 0;
    WNDCLASS wc{};
    wc.lpfnWndProc = Counter::Proc;
    wc.lpszClassName = "TimerWindow";
    RegisterClass(&wc);
    HWND h = CreateWindow("TimerWindow", "", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    DWORD start = GetTickCount();
    // One tick per 100 ms over 1000 ms gives exactly 10, with the last one due at the very end of
    // the run. A real clock could not promise that number.
    ASSERT_TRUE(SetTimer(h, 1, 100, nullptr));
    TestRunFor(1000);
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(GetTickCount() - start, 1000u) << "virtual time moves exactly as asked";
    KillTimer(h, 1);
    // A second stretch of the same length would bring the count to 20 if the timer were still
    // alive.
    TestRunFor(1000);
    EXPECT_EQ(ticks, 10);
}

TEST_F(WindowTest, MenuResourceStatesAndInitMenu) {
    HWND h = Make();
    HMENU menu = GetMenu(h);
    ASSERT_TRUE(menu) << "the class's menu name finds the resource";
    HMENU file = GetSubMenu(menu, 0);
    ASSERT_TRUE(file);
    // Items of a popup can be taken by position from its own handle, while the lookups by command
    // below start at the bar and reach down into its popups.
    EXPECT_EQ(GetMenuItemID(file, 0), (UINT)IDM_T_OPEN);
    EXPECT_TRUE(GetMenuState(menu, IDM_T_SAVE, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(menu, IDM_T_OPTION, MF_BYCOMMAND) & MF_CHECKED);

    // Both calls return the state from before the change, so each line checks the old state while
    // setting the new one. An unknown id gives -1, which cannot be confused with a set of flags.
    EXPECT_EQ(EnableMenuItem(menu, IDM_T_SAVE, MF_BYCOMMAND | MF_ENABLED), (UINT)MF_GRAYED);
    EXPECT_EQ(CheckMenuItem(menu, IDM_T_OPTION, MF_BYCOMMAND | MF_UNCHECKED), (DWORD)MF_CHECKED);
    EXPECT_EQ(EnableMenuItem(menu, 999, MF_BYCOMMAND), (UINT)-1);
    // With MF_POPUP the id argument carries the submenu's handle. Passing the same handle back
    // lets the text change while the popup keeps its items.
    ModifyMenu(menu, 0, MF_BYPOSITION | MF_POPUP, (UINT_PTR)file,
               "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB(&F)");
    std::vector<TestMenuItem> bar = TestMenuItems(menu);
    ASSERT_EQ(bar.size(), 2u);
    EXPECT_EQ(bar[0].text, "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB(&F)");
    EXPECT_TRUE(bar[0].popup);
    EXPECT_EQ(GetSubMenu(menu, 0), file) << "a popup changed by position keeps its submenu";

    // Open is greyed here and Save was enabled above, the reverse of the resource. This shows that
    // a choice follows the current state and not the one the menu was loaded with.
    EnableMenuItem(menu, IDM_T_OPEN, MF_BYCOMMAND | MF_GRAYED);
    TestChooseMenuItem(h, IDM_T_OPEN);
    EXPECT_TRUE(Commands.empty()) << "a greyed item cannot be chosen";
    TestChooseMenuItem(h, IDM_T_SAVE);
    ASSERT_EQ(Commands.size(), 1u);
    EXPECT_EQ(Commands[0].wParam, (WPARAM)IDM_T_SAVE);
}

TEST_F(WindowTest, SystemMenuHasMoveCloseAndAppendedItems) {
    static std::vector<WPARAM> sys;
    struct Sys {
        static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
            if (m == WM_SYSCOMMAND) sys.push_back(w);
            // The program's own id is finished here. Other system commands go on to the default
            // handling, which SC_CLOSE needs in order to close the window.
            if (m == WM_SYSCOMMAND && w == 100) return 0;
            return DefWindowProc(h, m, w, l);
        }
    };
    sys.clear();
    WNDCLASS wc{};
    wc.lpfnWndProc = Sys::Proc;
    wc.lpszClassName = "SysWindow";
    RegisterClass(&wc);
    HWND h = CreateWindow("SysWindow", "", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0, 0, 200, 100, nullptr, nullptr,
                          nullptr, nullptr);
    // FALSE asks for the window's own copy of the system menu, which may be changed; TRUE would
    // restore the standard one.
    HMENU m = GetSystemMenu(h, FALSE);
    ASSERT_TRUE(m);
    AppendMenu(m, MF_SEPARATOR, 0, nullptr);
    AppendMenu(m, MF_STRING, 100, "&Three dimension");
    std::vector<TestMenuItem> items = TestMenuItems(m);
    // Three standard entries plus the two appended ones. Move and Close are at 0 and 2, the new
    // separator at 3 and the new text at 4.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].id, (UINT)SC_MOVE);
    EXPECT_EQ(items[2].id, (UINT)SC_CLOSE);
    EXPECT_EQ(items[4].id, 100u);
    // The order matters: the custom command must leave the window standing, and SC_CLOSE comes
    // last because it destroys it.
    TestSysCommand(h, 100);
    EXPECT_TRUE(IsWindow(h));
    TestSysCommand(h, SC_CLOSE);
    EXPECT_EQ(sys, (std::vector<WPARAM>{100, SC_CLOSE}));
    EXPECT_FALSE(IsWindow(h)) << "Close ends in WM_CLOSE and the default destroys the window";
}

TEST_F(WindowTest, MessageBoxesAreRecordedAndAnswered) {
    HWND h = Make();
    // A queued answer is used up by the next box, so the two boxes after it fall back on their
    // default buttons.
    TestQueueMessageBoxAnswer(IDNO);
    EXPECT_EQ(MessageBox(h, "Overwrite?\nThe file exists.", nullptr, MB_YESNO | MB_ICONEXCLAMATION), IDNO);
    // No answer queued: the default button.
    EXPECT_EQ(MessageBox(nullptr, "Before any window", "Caption", MB_OK | MB_ICONINFORMATION), IDOK);
    // MB_DEFBUTTON2 makes the second of Yes and No the default, so the unanswered box returns
    // IDNO.
    EXPECT_EQ(MessageBox(h, "Second button", nullptr, MB_YESNO | MB_DEFBUTTON2), IDNO);
    // An answer the box has no button for is not taken.
    TestQueueMessageBoxAnswer(IDYES);
    EXPECT_EQ(MessageBox(h, "Only OK", nullptr, MB_OK), IDOK);
    const auto &boxes = TestMessageBoxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].text, "Overwrite?\nThe file exists.");
    EXPECT_EQ(boxes[0].caption, "KELDAP");
    EXPECT_EQ(boxes[0].flags, (UINT)(MB_YESNO | MB_ICONEXCLAMATION));
    EXPECT_EQ(boxes[0].owner, h);
    EXPECT_EQ(boxes[1].caption, "Caption");
    EXPECT_EQ(boxes[1].owner, nullptr);
    EXPECT_TRUE(IsWindowEnabled(h)) << "the owner is enabled again";
}

TEST_F(WindowTest, MessageBoxLoopKeepsDispatchingWhileOpen) {
    HWND h = Make();
    // The post is made from another thread, and the join makes sure it is queued before the box
    // opens. It must therefore be the first command recorded.
    std::thread device([h] { PostMessage(h, WM_COMMAND, 0x3BD, 1); });
    device.join();
    // A lambda without captures converts to a timer procedure, so ticks go to it. Each tick posts
    // a command, which arrives only if the box's loop dispatches both timers and posts.
    SetTimer(h, 7, 50, [](HWND hw, UINT, UINT_PTR, DWORD) { PostMessage(hw, WM_COMMAND, 77, 0); });
    // The box stays open for 200 ms against a 50 ms timer, which leaves room for several ticks
    // before the answer is asked for.
    TestSetMessageBoxDwell(200);
    int seenWhileOpen = -1;
    // The handler supplies the box's answer and notes how many commands had been handled by then.
    // The starting -1 stays if it is never called; at least 2 means the thread's post and one
    // tick.
    TestSetMessageBoxHandler([&](const TestMessageBoxRecord &) {
        seenWhileOpen = (int)Commands.size();
        return IDOK;
    });
    MessageBox(h, "busy", nullptr, MB_OK);
    ASSERT_GE(seenWhileOpen, 2) << "the posted message and a timer's post were handled behind the box";
    EXPECT_EQ(Commands[0].wParam, 0x3BDu);
    EXPECT_FALSE(IsWindowEnabled(h) == FALSE);
}

TEST_F(WindowTest, StringsAndIconsComeFromTheModule) {
    char buf[8];
    // The result is the length in bytes without the terminator. For string 2, 8 bytes leave 7 for
    // text, which holds two whole three-byte characters, hence 6. An unknown id gives 0.
    EXPECT_EQ(LoadString(TestInstance(), 1, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "Hello");
    // Cut to the buffer, never in the middle of a character (3 bytes each).
    EXPECT_EQ(LoadString(TestInstance(), 2, buf, 8), 6);
    EXPECT_STREQ(buf, "\xe6\x97\xa5\xe6\x9c\xac");
    EXPECT_EQ(LoadString(TestInstance(), 99, buf, sizeof buf), 0);
    // The name is given in capitals although the resource is in small letters, as lookups ignore
    // case. A null instance selects the stock icons instead of the module's.
    EXPECT_TRUE(LoadIcon(TestInstance(), "TESTICON"));
    EXPECT_FALSE(LoadIcon(TestInstance(), "missing"));
    EXPECT_TRUE(LoadIcon(nullptr, IDI_APPLICATION));
}

TEST_F(WindowTest, DroppedFilesArriveWithTheirPaths) {
    static std::vector<std::string> got;
    static UINT count;
    struct Drop {
        static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
            if (m == WM_DROPFILES) {
                HDROP d = (HDROP)w;
                // Index 0xFFFF with no buffer asks for the number of files; indexes from 0 then
                // fetch the single paths.
                count = DragQueryFile(d, 0xFFFF, nullptr, 0);
                char buf[64];
                for (UINT i = 0; i < count; ++i) {
                    DragQueryFile(d, i, buf, sizeof buf);
                    // Copied into a string at once, because the next file overwrites the same
                    // buffer.
                    got.push_back(buf);
                }
                // DragFinish releases the drop handle, so it has to come after the last path is
                // read.
                DragFinish(d);
                return 0;
            }
            return DefWindowProc(h, m, w, l);
        }
    };
    got.clear();
    WNDCLASS wc{};
    wc.lpfnWndProc = Drop::Proc;
    wc.lpszClassName = "DropWindow";
    RegisterClass(&wc);
    HWND h = CreateWindow("DropWindow", "", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(TestDropFiles(h, {"/tmp/a.wav"})) << "not accepting files yet";
    DragAcceptFiles(h, TRUE);
    // The first path contains a blank, which shows that paths arrive whole and are not split at
    // spaces.
    EXPECT_TRUE(TestDropFiles(h, {"/tmp/a b.wav", "/tmp/c.mp3"}));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(got, (std::vector<std::string>{"/tmp/a b.wav", "/tmp/c.mp3"}));
}

TEST_F(WindowTest, EndOfSessionReachesTheMainWindow) {
    HWND h = Make();
    Seen.clear();
    // Static so that the procedure below can set it: only a lambda without captures converts to a
    // plain function pointer.
    static bool asked;
    asked = false;
    // Replaces the window's procedure after creation. The old one is not kept, since the new one
    // passes everything straight to DefWindowProc, whose consent to the query lets TestEndSession
    // return true.
    SetWindowLong(
        h, GWL_WNDPROC, (LONG_PTR)(WNDPROCTYPE)[](HWND hw, UINT m, WPARAM w, LPARAM l)->LRESULT {
            if (m == WM_QUERYENDSESSION) asked = true;
            return DefWindowProc(hw, m, w, l);
        });
    EXPECT_EQ(TestMainWindow(), h);
    EXPECT_TRUE(TestEndSession());
    EXPECT_TRUE(asked);
}

TEST_F(WindowTest, ScreenSaverFlagRoundTrips) {
    BOOL active = FALSE;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETSCREENSAVEACTIVE, 0, &active, 0));
    EXPECT_TRUE(active);
    // For the set action the second argument is the switch itself, while the get action writes its
    // answer through the pointer. The harness reports the opposite sense: saver off means
    // inhibited.
    SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);
    EXPECT_TRUE(TestScreenSaverInhibited());
    SystemParametersInfo(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    EXPECT_FALSE(active);
    SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
    EXPECT_FALSE(TestScreenSaverInhibited());
}

TEST_F(WindowTest, NonClientMetricsAndColoursCanBeSetByTheTest) {
    NONCLIENTMETRICS m{};
    // The structure states its own size before the call, as Windows uses it to tell versions of
    // the structure apart.
    m.cbSize = sizeof m;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
    m.iCaptionHeight = 30;
    m.iScrollWidth = 21;
    TestSetNonClientMetrics(&m);
    // SM_CYCAPTION counts one pixel more than iCaptionHeight, so 30 reads back as 31. The scroll
    // bar width is returned unchanged.
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 31);
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 21);
    TestSetSysColor(COLOR_WINDOW, RGB(1, 2, 3));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(1, 2, 3));
}

}  // namespace

#include "platform/ui/core.h"

namespace {

// A plain TEST without the fixture, as only text is converted. In a double mnemonic the byte 0x1E
// becomes "&", the letter after it stays, and 0x1F with the alternative behind it is dropped; the
// closing bracket and any tabbed shortcut are kept.
TEST(MenuText, MnemonicsAndLabelsAsShown) {
    struct {
        const char *given, *shown;
    } const kCases[] = {
        {"&Open...\tCtrl+O", "&Open...\tCtrl+O"},  // the label stays for the menu to right-align
        {"Exit(&X)", "Exit(&X)"},
        {"3D(\x1E"
         "T\x1F"
         "\xef\xbd\xbb)",
         "3D(&T)"},  // double mnemonic: the letter
        {"Rec(\x1E"
         "R\x1F"
         "\xef\xbe\x9a)\tCtrl+R",
         "Rec(&R)\tCtrl+R"},  // with trailing text
    };
    for (auto &c : kCases) EXPECT_EQ(ui::MenuText(c.given).toStdString(), c.shown) << c.given;
}

}  // namespace

namespace {

TEST_F(WindowTest, FileDialogsTakeTheQueuedAnswerIntoTheRecord) {
    char file[64] = "", title[16] = "";
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    // The filter is a run of name and pattern pairs, each string ended by a zero byte, with an
    // empty string closing the list. The literal's own terminator supplies that last zero.
    ofn.lpstrFilter = "Sound files\0*.wav;*.MP3\0All files\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    ofn.lpstrInitialDir = "/music";
    ofn.lpstrTitle = "Open";
    ofn.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;

    TestNextFileDialog("/music/take one.wav");
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_STREQ(file, "/music/take one.wav");
    EXPECT_STREQ(title, "take one.wav");
    // Offsets count from the start of the path: "/music/" is 7 characters, so the name starts at
    // 7, and "take one." adds 9, so the extension starts at 16.
    EXPECT_EQ(ofn.nFileOffset, 7);
    EXPECT_EQ(ofn.nFileExtension, 16);

    // A path longer than the buffer fails as the desktop's does: the size needed in the first word.
    std::string longPath = "/" + std::string(80, 'x') + ".wav";
    // The path is 1 + 80 + 4 = 85 characters and needs 86 bytes with its terminator, more than the
    // 64 in the buffer.
    TestNextFileDialog(longPath.c_str());
    EXPECT_FALSE(GetSaveFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), (DWORD)FNERR_BUFFERTOOSMALL);
    WORD need;
    // On this failure the buffer holds a number instead of text. memcpy takes its first two bytes
    // without assuming that a char array is aligned for a WORD.
    std::memcpy(&need, file, 2);
    EXPECT_EQ(need, longPath.size() + 1);

    TestNextFileDialogCancel();
    EXPECT_FALSE(GetOpenFileName(&ofn));
    // Cancelling also returns false, so the error code is what separates it from a failure: 0
    // here, against the buffer error above.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_FALSE(GetOpenFileName(&ofn)) << "nothing queued: the harness cancels";

    const auto &seen = TestFileDialogs();
    // The call that failed on its buffer is recorded too, so it holds index 1 and the cancelled
    // one index 2.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_FALSE(seen[0].save);
    EXPECT_TRUE(seen[1].save);
    EXPECT_EQ(seen[0].title, "Open");
    EXPECT_EQ(seen[0].initialDir, "/music");
    EXPECT_EQ(seen[0].filters, (std::vector<std::string>{"Sound files", "*.wav;*.MP3", "All files", "*.*"}));
    EXPECT_FALSE(seen[0].cancelled);
    EXPECT_TRUE(seen[2].cancelled);
}

// The dialog shows each filter's patterns once, in the blank-separated form it filters by.
TEST_F(WindowTest, FileDialogFilterLabelsShowThePatternsOnce) {
    char file[64] = "";
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    // Four cases: patterns already in the name are rewritten with blanks, missing ones are added,
    // a matching "(*.*)" stays as it is, and a bracket that disagrees with the real pattern is
    // kept with the real one added after it.
    ofn.lpstrFilter = "Sound(*.WAV;*.MP3)\0*.WAV;*.MP3\0Waves\0*.wav\0All files (*.*)\0*.*\0"
                      "Other (*.ogg)\0*.wav\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    // Cancelling is enough, because the labels are recorded whatever the answer.
    TestNextFileDialogCancel();
    GetOpenFileName(&ofn);
    ASSERT_EQ(TestFileDialogs().size(), 1u);
    EXPECT_EQ(TestFileDialogs()[0].labels, (std::vector<std::string>{"Sound (*.WAV *.MP3)", "Waves (*.wav)",
                                                                     "All files (*.*)", "Other (*.ogg) (*.wav)"}));
}

}  // namespace

#include "platform/testing/actions.h"

namespace {

// Ctrl+P pressed and let go while the program is busy: all four key events
// pass before the P is handled, which must still see Ctrl down; a plain P
// after it does not.
TEST_F(WindowTest, KeysPressedWhileBusyKeepTheirModifiers) {
    static std::vector<SHORT> ctrl;
    struct Probe {
        static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
            if (m == WM_KEYDOWN && w == 'P') ctrl.push_back(GetKeyState(VK_CONTROL));
            return DefWindowProc(h, m, w, l);
        }
    };
    ctrl.clear();
    WNDCLASS wc{};
    wc.lpfnWndProc = Probe::Proc;
    wc.lpszClassName = "BusyKeyProbe";
    RegisterClass(&wc);
    HWND h = CreateWindow("BusyKeyProbe", "", WS_OVERLAPPED | WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                          nullptr);
    ShowWindow(h, SW_SHOW);
    // ActKey leaves the key events waiting instead of running the loop, so the three calls pile up
    // as they would behind a busy program. They are handled only at TestRunUntilIdle.
    ui::ActKey('P', true, false, h);
    ui::ActKey(VK_CONTROL, false, false, h);  // Ctrl let go before the loop runs
    ui::ActKey('P', false, false, h);
    TestRunUntilIdle();
    ASSERT_EQ(ctrl.size(), 2u);
    // The first P must see Ctrl as it was when pressed, although Ctrl has been let go since. The
    // second P and the final query see it up.
    EXPECT_LT(ctrl[0], 0);
    EXPECT_GE(ctrl[1], 0);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
}

}  // namespace

namespace {

// The image formats the toolkit's installed plugins read (libqgif.so: "gif"), none when it has none.
std::vector<QByteArray> PluginFormats() {
    std::vector<QByteArray> formats;
    QDir dir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/imageformats");
    // "libq" is 4 characters and ".so" 3, so the name is what is left after taking off 7:
    // "libqgif.so" has 10 and leaves the 3 of "gif". A missing folder or other file naming gives
    // an empty list.
    for (const QString &f : dir.entryList({"libq*.so"}, QDir::Files))
        formats.push_back(f.mid(4, f.size() - 7).toLatin1());
    return formats;
}

// Passes without checking anything when no plugins are found, which is why both callers skip the
// test in that case first.
void ExpectEveryPluginFormatReadable() {
    for (const QByteArray &f : PluginFormats())
        EXPECT_TRUE(QImageReader::supportedImageFormats().contains(f)) << f.constData();
}

// The start reads its PNG images (the window's icon, the style's icons of the menu bar) with the
// image plugins out of sight; whichever comes first after them, a window or a stock icon, has them
// again.  Each case holds in a process of its own (as ctest runs each test): there the toolkit has
// read no image before, and no plugin format is known until the plugins are back.
TEST_F(WindowTest, ImagePluginsAreBackOnceTheFirstWindowIsMade) {
    if (PluginFormats().empty()) GTEST_SKIP() << "no image plugins installed";
    // Hidden before the icon is loaded and the window made, so the PNG has to be read without
    // plugins and the window's creation has to bring them back.
    ui::HideImagePlugins();
    WNDCLASS wc{};
    wc.lpfnWndProc = WNDPROC;
    wc.hInstance = TestInstance();
    wc.hIcon = LoadIcon(TestInstance(), "TESTICON");
    wc.lpszClassName = "IconWindow";
    wc.lpszMenuName = "testmenu";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND h = CreateWindow("IconWindow", "Icon", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 10, 10, 300, 200, nullptr,
                          nullptr, TestInstance(), nullptr);
    ASSERT_TRUE(h);
    ui::Wnd *w = ui::Find(h);
    // Checked before the frame is used below. The menu bar is there because the class names a
    // menu, so the start with menu bar icons is covered too.
    ASSERT_TRUE(w && w->frame && w->menuBar);
    EXPECT_FALSE(w->frame->windowIcon().isNull()) << "the PNG icon is read without the plugins";
    ExpectEveryPluginFormatReadable();
}

TEST_F(WindowTest, ImagePluginsAreBackForAStockIconBeforeAnyWindow) {
    if (PluginFormats().empty()) GTEST_SKIP() << "no image plugins installed";
    ui::HideImagePlugins();
    // SetUp only registers a class and makes no window, so the icon lookup itself has to bring the
    // plugins back.
    EXPECT_FALSE(ui::IconOf((HICON)32513).isNull());  // a box's icon, from the desktop's theme if it has one
    ExpectEveryPluginFormatReadable();
}

}  // namespace
