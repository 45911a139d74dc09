// A small program written against the stand-in: a main window with a menu,
// a button and drawn text; command 300 asks a question in a message box,
// 301 opens the test dialog, 302 ends the program, 303 asks for a file, 304
// says a word in a box with a long title.
// Dropped files, the chosen file and F1 show in the title.  The automation
// tests drive it from outside.
#include "platform/platform.h"
#include "tests/platform_ui/test_resources.h"

// Runs a one-window program: main passes WinMain and the resource table to PlatformMain, WinMain
// registers the class, creates the window and pumps messages, and WNDPROC reacts to them. Instance
// has to be set before the window is created, because WM_CREATE already uses it for the button.
// Answer carries the last message box result from WM_COMMAND to the next WM_PAINT.
static HINSTANCE Instance;
static int Answer;

static BOOL CALLBACK TESTDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        SendDlgItemMessage(dlg, IDC_T_COMBO, CB_ADDSTRING, 0, (LPARAM) "8 bit");
        SendDlgItemMessage(dlg, IDC_T_COMBO, CB_ADDSTRING, 0, (LPARAM) "16 bit");
        SendDlgItemMessage(dlg, IDC_T_COMBO, CB_SETCURSEL, 1, 0);
        CheckRadioButton(dlg, IDC_T_RADIO1, IDC_T_RADIO2, IDC_T_RADIO2);
        return TRUE;
    case WM_COMMAND:
        // wParam is the bare control id; the notification code travels in the high word of lParam.
        if (wParam == IDOK || wParam == IDCANCEL) {
            EndDialog(dlg, (INT_PTR)wParam);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

static LRESULT CALLBACK WNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        CreateWindow("BUTTON", "&Play", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 60, 80, 24, hwnd, (HMENU)200,
                     Instance, nullptr);
        DragAcceptFiles(hwnd, TRUE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        SelectObject(dc, GetStockObject(OEM_FIXED_FONT));
        TextOut(dc, 10, 10, "Pos: 0:00", 9);
        char line[32];
        // Eight characters of label, at most eleven for an int and the terminator make 20, within
        // the 32 of line.
        wsprintf(line, "Answer: %d", Answer);
        TextOut(dc, 10, 30, line, lstrlen(line));
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_COMMAND:
        if (wParam == 300) {
            Answer =
                MessageBox(hwnd, "Save the recording?\nIt is 5 seconds long.", nullptr, MB_YESNO | MB_ICONEXCLAMATION);
            // Answer is shown only by WM_PAINT, so without this the old number would stay on
            // screen.
            InvalidateRect(hwnd, nullptr, TRUE);
        } else if (wParam == 304) {
            MessageBox(hwnd, "Low.", "The level stayed under the line all the way", MB_OK | MB_ICONINFORMATION);
        } else if (wParam == 301) {
            DialogBox(Instance, "TESTDLG3D", hwnd, TESTDLGPROC);
        } else if (wParam == 303) {
            // Must start as an empty string, since the dialog reads this buffer as the initial
            // file name.
            char file[256] = "";
            OPENFILENAME ofn{};
            ofn.lStructSize = sizeof ofn;
            ofn.hwndOwner = hwnd;
            // Each description and pattern ends in a null and the list in one more, which the
            // literal's own terminator supplies.
            ofn.lpstrFilter = "Sound\0*.wav\0";
            ofn.lpstrFile = file;
            ofn.nMaxFile = sizeof file;
            SetWindowText(hwnd, GetOpenFileName(&ofn) ? file : "cancelled");
        } else if (wParam == 302 || wParam == IDM_T_EXIT) {
            DestroyWindow(hwnd);
        }
        return 0;
    case WM_DROPFILES: {
        char path[256];
        // Index 0 takes just the first of the dropped files; the name must be read before
        // DragFinish releases the handle.
        DragQueryFile((HDROP)wParam, 0, path, sizeof path);
        DragFinish((HDROP)wParam);
        SetWindowText(hwnd, path);
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_F1) SetWindowText(hwnd, "F1");
        return 0;
    // The 7 becomes the wParam of WM_QUIT, which ends the loop in WinMain and is its return value.
    case WM_DESTROY: PostQuitMessage(7); return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

static int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR, int show) {
    Instance = inst;
    WNDCLASS wc{};
    wc.lpfnWndProc = WNDPROC;
    wc.hInstance = inst;
    wc.hIcon = LoadIcon(inst, "testicon");
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A system colour is passed as its index plus one, so that index 0 differs from no brush.
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszMenuName = "TestMenu";
    wc.lpszClassName = "UiDemo";
    if (!RegisterClass(&wc)) return 1;
    HWND hwnd = CreateWindow("UiDemo", "UI demo", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                             CW_USEDEFAULT, CW_USEDEFAULT, 320, 200, nullptr, nullptr, inst, nullptr);
    if (!hwnd) return 1;
    ShowWindow(hwnd, show);
    UpdateWindow(hwnd);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return (int)msg.wParam;
}

int main(int argc, char **argv) { return PlatformMain(argc, argv, WinMain, &UiTestResources); }
