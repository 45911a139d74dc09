// The Option dialog run as a user would: its initial state from the
// settings, the rate scroll bar, OK storing every setting, Cancel restoring
// only the rate, and the 3-D look's re-created controls.
#include "fixture.h"
#include "shell/internal.h"

#include <string>

namespace displaytest {
namespace {

class OptionTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        OnMem = 0;
        MemSize = 15;
        rec_freq = 44100;
        rec_channel = 2;
        rec_bits = 16;
        dialog3d = 1;
        Dialog3dHook = nullptr;
        // The dialog's layout formulas use the units the program takes from
        // the OEM font at start-up (the English desktop's).
        DecideLanguageAndUnits();
        ASSERT_FALSE(JapaneseUi);
        ComputeLayout();
    }
    void TearDown() override {
        PlayRate = 0;
        DisplayTest::TearDown();
    }
    // Opens the dialog, runs `inside` while it is open and returns its
    // result.  `inside` ends the dialog with End; if it does not (a failed
    // assertion returned early), Cancel ends it.
    INT_PTR Run(std::function<void(HWND)> inside) {
        ended = false;
        RunInsideNextLoop([this, inside] {
            HWND dlg = TestActiveDialog();
            ASSERT_NE(dlg, nullptr);
            inside(dlg);
            if (!ended) End(IDCANCEL);
        });
        return DialogBox(hInstance, "OPTION", MainWindow, (DLGPROC)OPTION);
    }
    bool ended = false;
    void End(int id) {
        ended = true;
        TestClickDlgItem(id);
    }
    static std::string Text(HWND dlg, int id) {
        char buf[256];
        buf[0] = '\0';
        GetWindowText(GetDlgItem(dlg, id), buf, sizeof buf);
        return buf;
    }
    static bool Enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != 0; }
    static bool Checked(HWND dlg, int id) { return IsDlgButtonChecked(dlg, id) == BST_CHECKED; }
};

TEST_F(OptionTest, OpensWithTheSettings) {
    PeakHold = 2;
    smooth = 1;
    display = 0;
    monochrome = 1;
    levelwarning = 0;
    deltatime = 2048;
    PlayRate = -30;
    Run([this](HWND dlg) {
        EXPECT_EQ(Text(dlg, 127), "84.1%");
        EXPECT_EQ(Text(dlg, 129), " -3.0");
        EXPECT_EQ(GetScrollPos(GetDlgItem(dlg, 126), SB_CTL), -30);
        EXPECT_TRUE(Checked(dlg, 122));
        EXPECT_FALSE(Checked(dlg, 121));
        EXPECT_TRUE(Checked(dlg, 131));
        EXPECT_FALSE(Checked(dlg, 124));
        EXPECT_TRUE(Checked(dlg, 130));
        EXPECT_FALSE(Checked(dlg, 132));
        EXPECT_FALSE(Checked(dlg, 111));
        HWND combo = GetDlgItem(dlg, 116);
        EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 7);
        EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 4);
        EXPECT_EQ(Text(dlg, 112), "15");
        EXPECT_EQ(Text(dlg, 115), "44kHz 16bit Stereo : 89 sec");
        // Off memory: the size controls are disabled and the focus is on 111.
        for (int id : {112, 113, 114, 115}) EXPECT_FALSE(Enabled(dlg, id)) << id;
        EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 111));
        TestClick(GetDlgItem(dlg, 111));
        for (int id : {112, 113, 114, 115}) EXPECT_TRUE(Enabled(dlg, id)) << id;
        TestClick(GetDlgItem(dlg, 111));
        EXPECT_FALSE(Enabled(dlg, 115));
    });
}

TEST_F(OptionTest, ScrollCodesMoveTheRateLiveAndCancelRestoresOnlyIt) {
    PlayRate = 115;
    PeakHold = 1;
    smooth = 0;
    INT_PTR result = Run([this](HWND dlg) {
        HWND bar = GetDlgItem(dlg, 126);
        TestScroll(bar, SB_PAGEDOWN);  // stops at 120
        EXPECT_EQ(PlayRate, 120);
        EXPECT_EQ(Text(dlg, 127), "200.0%");
        EXPECT_EQ(Text(dlg, 129), "+12.0");
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), 120);
        const struct {
            int code, pos;
            short rate;
        } steps[] = {{SB_LINEUP, 0, 119},
                     {SB_LINEDOWN, 0, 120},
                     {SB_PAGEUP, 0, 110},
                     {SB_THUMBTRACK, -57, -57},
                     {SB_THUMBPOSITION, 0, 0},
                     {SB_PAGEUP, 0, -10},
                     {SB_THUMBPOSITION, -120, -120},
                     {SB_LINEUP, 0, -120},
                     {7 /* SB_BOTTOM */, 0, -120}};
        for (auto s : steps) {
            TestScroll(bar, s.code, s.pos);
            EXPECT_EQ(PlayRate, s.rate) << "code " << s.code;
        }
        EXPECT_EQ(Text(dlg, 127), "50.0%");
        TestClick(GetDlgItem(dlg, 121));  // a change that Cancel must not keep
        TestClick(GetDlgItem(dlg, 131));
        End(IDCANCEL);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(PlayRate, 115);
    EXPECT_EQ(PeakHold, 1);
    EXPECT_EQ(smooth, 0);
}

TEST_F(OptionTest, OkStoresEverySetting) {
    PeakHold = 1;
    deltatime = 4096;
    levelwarning = 1;
    INT_PTR result = Run([this](HWND dlg) {
        TestClick(GetDlgItem(dlg, 120));
        TestClick(GetDlgItem(dlg, 131));
        TestClick(GetDlgItem(dlg, 124));
        TestClick(GetDlgItem(dlg, 130));
        TestClick(GetDlgItem(dlg, 132));
        TestClick(GetDlgItem(dlg, 111));
        TestSelectCombo(GetDlgItem(dlg, 116), 6);
        TestTypeText(GetDlgItem(dlg, 112), "1");
        EXPECT_EQ(Text(dlg, 115), "44kHz 16bit Stereo : 5 sec");
        TestScroll(GetDlgItem(dlg, 126), SB_LINEDOWN);
        End(IDOK);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(PeakHold, 0);
    EXPECT_EQ(smooth, 1);
    EXPECT_EQ(display, 0);
    EXPECT_EQ(monochrome, 1);
    EXPECT_EQ(levelwarning, 0);
    EXPECT_EQ(OnMem, 1);
    EXPECT_EQ(deltatime, 512);
    EXPECT_EQ(MemSize, 2);  // 1 is clamped to 2
    EXPECT_EQ(PlayRate, 1);

    // A hand-edited deltatime selects nothing and survives OK; an empty size is 2.
    deltatime = 3000;
    MemSize = 9;
    Run([this](HWND dlg) {
        EXPECT_EQ(SendDlgItemMessage(dlg, 116, CB_GETCURSEL, 0, 0), CB_ERR);
        TestTypeText(GetDlgItem(dlg, 112), "");
        EXPECT_EQ(Text(dlg, 115), "44kHz 16bit Stereo : 0 sec");
        End(IDOK);
    });
    EXPECT_EQ(deltatime, 3000);
    EXPECT_EQ(MemSize, 2);
}

TEST_F(OptionTest, HalfMegabyteCaseOnAn80286) {
    TestSetWinFlags(0x0002 /* WF_CPU286 */ | 0x0001 /* WF_PMODE */);
    MemSize = 0;
    OnMem = 1;
    Run([this](HWND dlg) {
        EXPECT_EQ(Text(dlg, 112), "512");
        EXPECT_EQ(Text(dlg, 114), "KB");
        for (int id : {112, 113, 114}) EXPECT_FALSE(Enabled(dlg, id)) << id;
        EXPECT_TRUE(Enabled(dlg, 115));
        EXPECT_EQ(Text(dlg, 115), "44kHz 16bit Stereo : 2 sec");
        End(IDOK);
    });
    EXPECT_EQ(MemSize, 0);
}

TEST_F(OptionTest, JapaneseTextsAndTheThreeDimensionToggle) {
    JapaneseUi = TRUE;
    levelwarning = 1;
    PlayRate = 9;
    Run([this](HWND dlg) {
        char caption[64];
        GetWindowText(dlg, caption, sizeof caption);
        EXPECT_STREQ(caption, "オプション設定");
        EXPECT_EQ(Text(dlg, 125), "再生速度(&R):");
        EXPECT_EQ(Text(dlg, 2), "ｷｬﾝｾﾙ");
        EXPECT_EQ(Text(dlg, 129), "+0点9半音");
        char item[64];
        SendDlgItemMessage(dlg, 116, CB_GETLBTEXT, 3, (LPARAM)item);
        EXPECT_STREQ(item, "3分の1秒");
        EXPECT_EQ(Text(dlg, 115), "44kHz 16bit ｽﾃﾚｵで約89秒ぶん");
        TestSaveWindowPng(dlg, OutPath("option-ja.png").c_str());

        // The look's toggle re-creates the edit and the scroll bar in their
        // tab places, keeping the rate.
        HWND oldEdit = GetDlgItem(dlg, 112), oldBar = GetDlgItem(dlg, 126);
        TestSysCommand(dlg, IDM_3DLOOK);
        HWND edit = GetDlgItem(dlg, 112), bar = GetDlgItem(dlg, 126);
        EXPECT_NE(edit, oldEdit);
        EXPECT_NE(bar, oldBar);
        EXPECT_EQ(GetWindow(GetDlgItem(dlg, 113), GW_HWNDNEXT), edit);
        EXPECT_EQ(GetWindow(GetDlgItem(dlg, 125), GW_HWNDNEXT), bar);
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), 9);
        EXPECT_EQ(Text(dlg, 112), "15");
        TestScroll(bar, SB_LINEDOWN);
        EXPECT_EQ(Text(dlg, 129), " +1.0半音");
    });
    EXPECT_EQ(dialog3d, 0);
    EXPECT_EQ(PlayRate, 9);  // cancelled
    JapaneseUi = FALSE;
}

TEST_F(OptionTest, EnglishScreenshotSmallFontAndReLayout) {
    PlayRate = 0;
    Run([this](HWND dlg) {
        EXPECT_EQ(Text(dlg, 129), " +0.0");
        EXPECT_EQ(Text(dlg, 130), "mono&chrome");
        // Check box 130 has a font of its own, two thirds of the screen font.
        HFONT small = (HFONT)SendDlgItemMessage(dlg, 130, WM_GETFONT, 0, 0);
        EXPECT_NE(small, nullptr);
        EXPECT_NE(small, (HFONT)SendDlgItemMessage(dlg, 131, WM_GETFONT, 0, 0));
        EXPECT_TRUE(TestSaveWindowPng(dlg, OutPath("option-en.png").c_str()));

        // A change of the desktop's metrics lays the timing row out again.
        HWND box = GetDlgItem(dlg, 131);
        RECT before, after;
        GetWindowRect(box, &before);
        SetWindowPos(box, nullptr, 0, 0, 10, 10, SWP_NOZORDER);
        TestBroadcastSettingChange();
        GetWindowRect(box, &after);
        EXPECT_EQ(after.left, before.left);
        EXPECT_EQ(after.top, before.top);
        EXPECT_EQ(after.right - after.left, before.right - before.left);
        End(IDOK);
    });
}

}  // namespace
}  // namespace displaytest
