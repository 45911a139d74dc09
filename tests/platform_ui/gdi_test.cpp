// Drawing on a window's backing image: exact fills, text placement,
// metrics and the fonts the program asks for.
#include <cstring>
#include <vector>

#include "tests/platform_ui/ui_fixture.h"

namespace {

struct GdiTest : UiTest {
    void SetUp() override {
        UiTest::SetUp();
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
        wc.lpszClassName = "Canvas";
        RegisterClass(&wc);
        hwnd =
            CreateWindow("Canvas", "", WS_OVERLAPPED | WS_CAPTION, 0, 0, 240, 160, nullptr, nullptr, nullptr, nullptr);
        ShowWindow(hwnd, SW_SHOW);
        TestRunUntilIdle();  // the first paint erases to the class brush
    }
    COLORREF At(int x, int y) { return TestGetPixel(hwnd, x, y); }
    HWND hwnd = nullptr;
};

const COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);

TEST_F(GdiTest, PatBltCoversExactlyTheRectangleAsked) {
    HDC dc = GetDC(hwnd);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc, red);
    EXPECT_TRUE(PatBlt(dc, 10, 20, 5, 3, PATCOPY));
    EXPECT_TRUE(PatBlt(dc, 40, 20, 4, 4, BLACKNESS));
    EXPECT_TRUE(PatBlt(dc, 41, 21, 2, 2, WHITENESS));
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    EXPECT_TRUE(DeleteObject(red));
    struct {
        int x, y;
        COLORREF c;
    } const kPixels[] = {
        {10, 20, RGB(255, 0, 0)}, {14, 22, RGB(255, 0, 0)}, {9, 20, kWhite},  {15, 20, kWhite},
        {10, 19, kWhite},         {10, 23, kWhite},         {40, 20, kBlack}, {43, 23, kBlack},
        {41, 21, kWhite},         {42, 22, kWhite},         {44, 20, kWhite},
    };
    for (auto &p : kPixels) EXPECT_EQ(At(p.x, p.y), p.c) << p.x << "," << p.y;
}

// The meter makes and deletes its brushes at every reading: a brush made
// after others were deleted has a handle of its own and its own colour, and
// a deleted one finds nothing.
TEST_F(GdiTest, BrushesMadeAfterOthersWereDeletedAreTheirOwn) {
    HDC dc = GetDC(hwnd);
    std::vector<HBRUSH> gone;
    for (int round = 0; round < 3; ++round) {
        std::vector<HBRUSH> made;
        for (int i = 0; i < 40; ++i) made.push_back(CreateSolidBrush(RGB(i, round, 200)));
        for (int i = 0; i < 40; ++i) {
            for (HBRUSH old : gone) ASSERT_NE(made[(size_t)i], old) << "a deleted brush's handle came back";
            LOGBRUSH lb{};
            ASSERT_EQ(GetObject(made[(size_t)i], sizeof lb, &lb), (int)sizeof lb);
            EXPECT_EQ(lb.lbColor, RGB(i, round, 200));
        }
        HGDIOBJ old = SelectObject(dc, made[7]);
        PatBlt(dc, 10 + round, 10, 1, 1, PATCOPY);
        SelectObject(dc, old);
        EXPECT_EQ(At(10 + round, 10), RGB(7, round, 200));
        for (HBRUSH b : made) EXPECT_TRUE(DeleteObject(b));
        for (HBRUSH b : made) EXPECT_EQ(GetObject(b, 0, nullptr), 0) << "a deleted brush still answers";
        EXPECT_EQ(SelectObject(dc, made[0]), nullptr);
        gone.insert(gone.end(), made.begin(), made.end());
    }
    ReleaseDC(hwnd, dc);
}

TEST_F(GdiTest, OpaqueTextFillsItsCellAtThePointAskedAndTransparentTextDoesNot) {
    HDC dc = GetDC(hwnd);
    SelectObject(dc, GetStockObject(OEM_FIXED_FONT));
    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    EXPECT_GT(tm.tmHeight, 0);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GT(tm.tmAveCharWidth, 0);
    SIZE ext;
    GetTextExtentPoint(dc, "Pos", 3, &ext);
    EXPECT_EQ(ext.cx, 3 * tm.tmAveCharWidth) << "the fixed font's columns are whole cells";
    SetBkColor(dc, RGB(0, 0, 255));
    SetTextColor(dc, RGB(255, 255, 0));
    SetBkMode(dc, OPAQUE);
    TextOut(dc, 30, 40, "Pos", 3);
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, 30, 100, "Pos", 3);
    ReleaseDC(hwnd, dc);
    const COLORREF blue = RGB(0, 0, 255);
    EXPECT_EQ(At(30, 40), blue) << "the cell starts at (x, y)";
    EXPECT_EQ(At(29, 40), kWhite);
    EXPECT_EQ(At(30, 39), kWhite);
    EXPECT_NE(At(30 + ext.cx - 1, 40 + tm.tmHeight - 1), kWhite);
    EXPECT_EQ(At(30 + ext.cx, 40), kWhite) << "and ends at the text's extent";
    EXPECT_EQ(At(30, 40 + tm.tmHeight), kWhite);
    int inked = 0;  // glyph pixels of the transparent text, all inside its cell
    for (int y = 95; y < 100 + tm.tmHeight + 5; ++y)
        for (int x = 25; x < 30 + ext.cx + 5; ++x) {
            COLORREF c = At(x, y);
            EXPECT_NE(c, blue);
            if (c != kWhite) {
                ++inked;
                EXPECT_TRUE(x >= 30 && x < 30 + ext.cx + 1 && y >= 100 && y < 100 + tm.tmHeight) << x << "," << y;
            }
        }
    EXPECT_GT(inked, 0);
    std::vector<TestTextLine> lines = TestTextLines(hwnd);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].x, 30);
    EXPECT_EQ(lines[0].y, 40);
    EXPECT_EQ(lines[0].text, "Pos");
}

TEST_F(GdiTest, TextCountCutsOnlyAtWholeCharacters) {
    HDC dc = GetDC(hwnd);
    // "日本" is 6 bytes; 4 bytes draw only the first character.
    TextOut(dc, 0, 0, "\xe6\x97\xa5\xe6\x9c\xac", 4);
    ReleaseDC(hwnd, dc);
    EXPECT_EQ(TestTextLines(hwnd)[0].text, "\xe6\x97\xa5");
}

// Opaque lines of the fixed font are put together from glyphs drawn once:
// every printable character comes out as the painter draws it over its
// background, in the status lines' colours and the dark scheme's, in the
// English and the Japanese fixed font, and again when drawn a second time.
TEST_F(GdiTest, OpaqueFixedTextIsTheGlyphsOverTheBackground) {
    std::string all;
    for (char c = 0x20; c < 0x7F; ++c) all += c;
    MoveWindow(hwnd, 0, 0, 480, 320, TRUE);
    TestRunUntilIdle();
    const struct {
        COLORREF text, bk;
    } kColours[] = {{kBlack, kWhite}, {kWhite, kBlack}, {RGB(255, 255, 0), RGB(0, 0, 128)}};
    for (int set : {OEM_CHARSET, SHIFTJIS_CHARSET}) {
        TestSetOemCharSet(set);
        for (const auto &c : kColours)
            for (int pass = 0; pass < 2; ++pass) {
                HDC dc = GetDC(hwnd);
                SelectObject(dc, GetStockObject(OEM_FIXED_FONT));
                TEXTMETRIC tm;
                GetTextMetrics(dc, &tm);
                const int perLine = 400 / tm.tmAveCharWidth;
                SetTextColor(dc, c.text);
                SetBkColor(dc, c.bk);
                HBRUSH bk = CreateSolidBrush(c.bk);
                for (size_t at = 0, row = 0; at < all.size(); at += perLine, ++row) {
                    const std::string piece = all.substr(at, perLine);
                    const int y = 2 * (int)row * tm.tmHeight;  // a line apart: the painter's glyphs may reach past it
                    SetBkMode(dc, OPAQUE);
                    TextOut(dc, 10, y, piece.c_str(), (int)piece.size());
                    // The same characters drawn by the painter over a fill, beside them.
                    RECT under{10, 150 + y, 10 + (int)piece.size() * tm.tmAveCharWidth, 150 + y + tm.tmHeight};
                    FillRect(dc, &under, bk);
                    SetBkMode(dc, TRANSPARENT);
                    TextOut(dc, 10, 150 + y, piece.c_str(), (int)piece.size());
                }
                SelectObject(dc, GetStockObject(WHITE_BRUSH));
                DeleteObject(bk);
                ReleaseDC(hwnd, dc);
                // Inside the lines' boxes (the transparent text is not cut at its box).
                int differ = 0;
                for (size_t at = 0, row = 0; at < all.size(); at += perLine, ++row)
                    for (int y = 2 * (int)row * tm.tmHeight; y < (2 * (int)row + 1) * tm.tmHeight; ++y)
                        for (int x = 10; x < 10 + (int)all.substr(at, perLine).size() * tm.tmAveCharWidth; ++x)
                            if (At(x, y) != At(x, 150 + y)) ++differ;
                EXPECT_EQ(differ, 0) << "character set " << set << ", colours " << c.text << " on " << c.bk << ", pass "
                                     << pass;
            }
    }
    TestSetOemCharSet(OEM_CHARSET);
}

TEST_F(GdiTest, OemCharacterSetFollowsTheTestSettingAndCreatedFontsHonourTheirHeight) {
    struct {
        int set;
        BYTE expect;
    } const kCases[] = {{SHIFTJIS_CHARSET, SHIFTJIS_CHARSET}, {OEM_CHARSET, OEM_CHARSET}};
    for (auto &c : kCases) {
        TestSetOemCharSet(c.set);
        HDC dc = GetDC(nullptr);
        SelectObject(dc, GetStockObject(OEM_FIXED_FONT));
        TEXTMETRIC tm;
        GetTextMetrics(dc, &tm);
        EXPECT_EQ(tm.tmCharSet, c.expect);
        ReleaseDC(nullptr, dc);
    }
    LOGFONT lf{};
    lf.lfHeight = 24;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    std::strcpy(lf.lfFaceName, "\xef\xbc\xad\xef\xbc\xb3 \xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf");
    HFONT f = CreateFontIndirect(&lf);
    ASSERT_TRUE(f);
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, f);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    EXPECT_LE(tm.tmHeight, 24);
    EXPECT_GE(tm.tmHeight, 20);
    EXPECT_EQ(tm.tmCharSet, SHIFTJIS_CHARSET);
    EXPECT_FALSE(DeleteObject(f)) << "a font still selected is not deleted";
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    EXPECT_TRUE(DeleteObject(f));
}

// The status lines' fonts, in both languages: whole cells whatever the face
// declares (the Japanese gothic faces and some monospace faces declare no
// spacing), a wide character two cells, and a text drawn over another of as
// many characters leaves nothing of it.
TEST_F(GdiTest, FixedPitchFontsDrawInWholeCellsInBothLanguages) {
    struct {
        const char *what;
        int oemCharSet;
        bool stock;
        BYTE charSet;
    } const kCases[] = {
        {"OEM fixed, English", OEM_CHARSET, true, 0},
        {"OEM fixed, Japanese", SHIFTJIS_CHARSET, true, 0},
        {"created fixed, Shift-JIS", SHIFTJIS_CHARSET, false, SHIFTJIS_CHARSET},
        {"created fixed, ANSI", OEM_CHARSET, false, ANSI_CHARSET},
    };
    for (auto &c : kCases) {
        SCOPED_TRACE(c.what);
        TestSetOemCharSet(c.oemCharSet);
        LOGFONT lf{};
        lf.lfHeight = -24;
        lf.lfCharSet = c.charSet;
        lf.lfPitchAndFamily = FIXED_PITCH;
        HFONT created = c.stock ? nullptr : CreateFontIndirect(&lf);
        HDC dc = GetDC(hwnd);
        HGDIOBJ old = SelectObject(dc, c.stock ? GetStockObject(OEM_FIXED_FONT) : created);
        TEXTMETRIC tm;
        ASSERT_TRUE(GetTextMetrics(dc, &tm));
        EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0) << "the bit set means variable pitch";
        SIZE ext, wide;
        GetTextExtentPoint(dc, "Pos: 10 sec", 11, &ext);
        EXPECT_EQ(ext.cx, 11 * tm.tmAveCharWidth);
        GetTextExtentPoint(dc, "\xe6\x97\xa5\xe6\x9c\xac", 6, &wide);
        EXPECT_EQ(wide.cx, 4 * tm.tmAveCharWidth);
        PatBlt(dc, 0, 0, 240, 160, WHITENESS);
        SetBkMode(dc, OPAQUE);
        TextOut(dc, 4, 4, "Pos:     10 sec", 15);
        TextOut(dc, 4, 4, "Pos:      0 sec", 15);
        TextOut(dc, 4, 4 + tm.tmHeight + 4, "Pos:      0 sec", 15);
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
        if (created) DeleteObject(created);
        int differ = 0;
        for (int y = 0; y < tm.tmHeight + 4; ++y)
            for (int x = 0; x < 236; ++x) differ += At(x, y) != At(x, y + tm.tmHeight + 4);
        EXPECT_EQ(differ, 0) << "pixels of the old text left beside the new one";
    }
}

TEST_F(GdiTest, PaintCycleErasesAndValidates) {
    static int paints;
    paints = 0;
    SetWindowLong(
        hwnd, GWL_WNDPROC, (LONG_PTR)(WNDPROCTYPE)[](HWND h, UINT m, WPARAM w, LPARAM l)->LRESULT {
            if (m == WM_PAINT) {
                ++paints;
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(h, &ps);
                PatBlt(dc, 0, 0, 1, 1, BLACKNESS);
                EndPaint(h, &ps);
                return 0;
            }
            return DefWindowProc(h, m, w, l);
        });
    HDC dc = GetDC(hwnd);
    PatBlt(dc, 5, 5, 2, 2, BLACKNESS);
    ReleaseDC(hwnd, dc);
    InvalidateRect(hwnd, nullptr, TRUE);
    InvalidateRect(hwnd, nullptr, TRUE);
    TestRunUntilIdle();
    EXPECT_EQ(paints, 1) << "two invalidations, one WM_PAINT";
    EXPECT_EQ(At(5, 5), kWhite) << "the erase used the class brush";
    EXPECT_EQ(At(0, 0), kBlack);
}

}  // namespace

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QWidget>

#include "platform/ui/core.h"

namespace {

// What reaches the picture the screen is given (the window's backing store)
// from now on: it is filled with a colour no test draws, so a pixel of any
// other colour was put there since.
struct ScreenWatch {
    static constexpr QRgb kUntouched = 0xFF123456;
    explicit ScreenWatch(QWidget *widget) : canvas(widget), offset(widget->mapTo(widget->window(), QPoint(0, 0))) {
        QBackingStore *store = widget->backingStore();
        QPaintDevice *device = store ? store->paintDevice() : nullptr;
        if (device && device->devType() == QInternal::Image) store_ = static_cast<QImage *>(device);
        if (store_) store_->fill(kUntouched);
    }
    bool Watching() const { return store_ != nullptr; }
    // In the widget's coordinates.
    QRegion Painted() const {
        QRegion painted;
        if (!store_) return painted;
        for (int y = 0; y < canvas->height(); ++y) {
            const int row = y + offset.y();
            if (row < 0 || row >= store_->height()) continue;
            for (int x = 0; x < canvas->width();) {
                auto at = [&](int cx) { return store_->pixel(cx + offset.x(), row) != kUntouched; };
                if (x + offset.x() >= store_->width() || !at(x)) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end < canvas->width() && end + offset.x() < store_->width() && at(end)) ++end;
                painted += QRect(x, y, end - x, 1);
                x = end;
            }
        }
        return painted;
    }
    // The screen's picture at a point of the widget.
    COLORREF At(int x, int y) const {
        const QRgb c = store_->pixel(x + offset.x(), y + offset.y());
        return RGB(qRed(c), qGreen(c), qBlue(c));
    }
    QWidget *canvas;
    QPoint offset;

  private:
    QImage *store_ = nullptr;
};

// A meter bar drawn beside the buttons must not repaint them: the screen
// gets again only what the drawing covered.
TEST_F(GdiTest, DrawingSendsToTheScreenOnlyWhatItCovered) {
    HWND button = CreateWindow("BUTTON", "Play", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 150, 100, 60, 24, hwnd,
                               (HMENU)1, nullptr, nullptr);
    TestRunUntilIdle();
    QWidget *canvas = ui::Find(hwnd)->widget, *push = ui::Find(button)->widget;
    ASSERT_TRUE(canvas && push);
    ScreenWatch screen(canvas);
    ASSERT_TRUE(screen.Watching());

    HDC dc = GetDC(hwnd);
    PatBlt(dc, 10, 10, 20, 5, BLACKNESS);
    SelectObject(dc, GetStockObject(OEM_FIXED_FONT));
    TextOut(dc, 10, 40, "0:01.5", 6);
    ReleaseDC(hwnd, dc);
    TestRunUntilIdle();

    const QRegion painted = screen.Painted();
    EXPECT_FALSE(painted.isEmpty()) << "what was drawn never reached the screen";
    EXPECT_TRUE(painted.contains(QRect(10, 10, 20, 5)));
    EXPECT_TRUE(painted.contains(QPoint(12, 45))) << "the text";
    EXPECT_FALSE(painted.intersects(push->geometry())) << "the button was painted again for drawing beside it";
    EXPECT_FALSE(painted.intersects(QRect(60, 60, 80, 30))) << "the window was painted again around the drawing";
}

// Below a menu bar the window's picture sits lower in the screen's: what is
// drawn reaches the screen where the window shows it, as drawn.
TEST_F(GdiTest, WhatReachesTheScreenIsTheWindowsPicture) {
    HMENU bar = CreateMenu(), file = CreateMenu();
    AppendMenu(file, MF_STRING, 100, "&Open");
    AppendMenu(bar, MF_POPUP, (UINT_PTR)file, "&File");
    HWND menued =
        CreateWindow("Canvas", "", WS_OVERLAPPED | WS_CAPTION, 0, 0, 240, 160, nullptr, bar, nullptr, nullptr);
    ShowWindow(menued, SW_SHOW);
    TestRunUntilIdle();
    QWidget *canvas = ui::Find(menued)->widget;
    ASSERT_TRUE(canvas);
    ScreenWatch screen(canvas);
    ASSERT_TRUE(screen.Watching());
    ASSERT_GT(screen.offset.y(), 0) << "the menu bar is above the window's picture";

    HDC dc = GetDC(menued);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc, red);
    PatBlt(dc, 5, 7, 30, 6, PATCOPY);
    SelectObject(dc, old);
    DeleteObject(red);
    SelectObject(dc, GetStockObject(OEM_FIXED_FONT));
    SetBkColor(dc, RGB(0, 0, 255));
    SetTextColor(dc, RGB(255, 255, 0));
    TextOut(dc, 40, 30, "Pos: 12 KB", 10);
    ReleaseDC(menued, dc);
    TestRunUntilIdle();

    const QRegion painted = screen.Painted();
    EXPECT_TRUE(painted.contains(QRect(5, 7, 30, 6)));
    EXPECT_TRUE(painted.contains(QPoint(41, 31))) << "the text";
    int differing = 0;
    for (const QRect &r : painted)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) differing += screen.At(x, y) != TestGetPixel(menued, x, y);
    EXPECT_EQ(differing, 0) << "pixels on the screen differ from the window's";
    DestroyWindow(menued);
}

// The window's picture does not change when the window is activated or left
// (the program draws its own focus): nothing is painted again for it.
TEST_F(GdiTest, ActivatingAndLeavingTheWindowPaintsNothingAgain) {
    TestRunUntilIdle();
    QWidget *canvas = ui::Find(hwnd)->widget;
    ASSERT_TRUE(canvas);
    struct FocusLog : QObject {
        int in = 0, out = 0;
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::FocusIn) ++in;
            if (e->type() == QEvent::FocusOut) ++out;
            return false;
        }
    } focus;
    canvas->setFocus(Qt::OtherFocusReason);
    TestRunUntilIdle();
    ScreenWatch screen(canvas);
    ASSERT_TRUE(screen.Watching());
    canvas->installEventFilter(&focus);
    QApplication::setActiveWindow(nullptr);
    TestRunUntilIdle();
    QApplication::setActiveWindow(canvas->window());
    TestRunUntilIdle();
    EXPECT_EQ(focus.in, 1);
    EXPECT_EQ(focus.out, 1);
    EXPECT_TRUE(screen.Painted().isEmpty()) << "the unchanged picture was painted again";
    canvas->removeEventFilter(&focus);
}

// The status lines and the meter are drawn again at every reading, mostly
// as they were: what is already on the screen is not sent again, and a
// changed character goes alone.
TEST_F(GdiTest, DrawingOnlyWhatChangedReachesTheScreen) {
    TestRunUntilIdle();
    QWidget *canvas = ui::Find(hwnd)->widget;
    ASSERT_TRUE(canvas);
    auto draw = [&](const char *pos) {
        HDC dc = GetDC(hwnd);
        PatBlt(dc, 10, 10, 20, 5, BLACKNESS);
        PatBlt(dc, 10, 20, 20, 5, WHITENESS);
        SelectObject(dc, GetStockObject(OEM_FIXED_FONT));
        TEXTMETRIC tm;
        GetTextMetrics(dc, &tm);
        TextOut(dc, 10, 40, pos, (int)strlen(pos));
        ReleaseDC(hwnd, dc);
        TestRunUntilIdle();
        return tm;
    };
    draw("Pos:  1234 KB");
    {
        ScreenWatch screen(canvas);
        ASSERT_TRUE(screen.Watching());
        draw("Pos:  1234 KB");
        EXPECT_TRUE(screen.Painted().isEmpty()) << "the same drawing again was painted";
    }

    ScreenWatch screen(canvas);
    const TEXTMETRIC tm = draw("Pos:  1235 KB");
    const int cell = tm.tmAveCharWidth;
    const QRegion painted = screen.Painted();
    ASSERT_FALSE(painted.isEmpty()) << "the changed digit never reached the screen";
    const QRect box = painted.boundingRect();
    const int digit = 10 + 9 * cell;  // the fourth figure
    EXPECT_TRUE(box.contains(QPoint(digit + cell / 2, 40 + tm.tmHeight / 2)));
    EXPECT_GT(box.left(), digit - cell) << "characters that did not change were sent again";
    EXPECT_LT(box.right(), digit + 2 * cell) << "characters that did not change were sent again";
    EXPECT_FALSE(box.intersects(QRect(10, 10, 20, 15))) << "the unchanged fills were sent again";

    // What was drawn is there all the same.
    EXPECT_EQ(At(12, 12), kBlack);
    EXPECT_EQ(At(12, 22), kWhite);
}

}  // namespace

#include "platform/ui/queue.h"

namespace {

// A meter bar is drawn over its hold mark and the mark again at every
// reading: a reading that leaves the picture as it was sends nothing, and
// one that moves the mark sends it, so the screen shows the window's picture.
TEST_F(GdiTest, PixelsDrawnBackAsTheyWereAreNotSentAgain) {
    TestRunUntilIdle();
    QWidget *canvas = ui::Find(hwnd)->widget;
    ASSERT_TRUE(canvas);
    auto bar = [&](int mark) {
        HDC dc = GetDC(hwnd);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        HGDIOBJ old = SelectObject(dc, red);
        PatBlt(dc, 10, 10, 40, 6, PATCOPY);
        SelectObject(dc, old);
        DeleteObject(red);
        PatBlt(dc, mark, 10, 1, 6, WHITENESS);
        ReleaseDC(hwnd, dc);
        TestRunUntilIdle();
    };
    bar(20);
    const int flushes = ui::ScreenFlushes();
    bar(20);
    EXPECT_EQ(ui::ScreenFlushes(), flushes) << "the same picture was sent to the screen again";

    ScreenWatch screen(canvas);
    ASSERT_TRUE(screen.Watching());
    bar(30);
    EXPECT_GT(ui::ScreenFlushes(), flushes) << "the moved mark never reached the screen";
    const QRegion painted = screen.Painted();
    EXPECT_TRUE(painted.contains(QPoint(20, 12)) && painted.contains(QPoint(30, 12)));
    EXPECT_EQ(screen.At(20, 12), RGB(255, 0, 0));
    EXPECT_EQ(screen.At(30, 12), kWhite);
    int differing = 0;
    for (const QRect &r : painted)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) differing += screen.At(x, y) != TestGetPixel(hwnd, x, y);
    EXPECT_EQ(differing, 0) << "pixels on the screen differ from the window's";
}

}  // namespace
