// Shared pieces of the file-information tests: a scratch folder, byte builders for
// hand-made files, fixtures from the real encoders, and ways to run the probes and the
// two dialogs in process.
#pragma once

#include "platform/platform.h"
#include "platform/test_kernel.h"
#include "platform/test_ui.h"

#include "display/display.h"
#include "engine/engine.h"
#include "fileinfo/fileinfo.h"
#include "resources/resources.h"
#include "shell/shell.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fi {

using Bytes = std::string;

struct Scratch : testsupport::ScratchFolder {
    Scratch() : testsupport::ScratchFolder("fileinfo") {}
};

inline void WriteFile(const std::string &file, const Bytes &bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline Bytes ReadFile(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Bytes Le16(uint16_t v)
{
    return Bytes{char(v & 0xFF), char(v >> 8)};
}
inline Bytes Le32(uint32_t v)
{
    return Le16(uint16_t(v)) + Le16(uint16_t(v >> 16));
}
inline Bytes Be32(uint32_t v)
{
    return Bytes{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
inline Bytes Chunk(const char *id, const Bytes &body)
{
    return Bytes(id, 4) + Le32(uint32_t(body.size())) + body;
}
inline Bytes Riff(const char *form, const Bytes &chunks)
{
    return "RIFF" + Le32(uint32_t(4 + chunks.size())) + Bytes(form, 4) + chunks;
}
inline Bytes PcmFormat(uint16_t channels, uint32_t rate, uint16_t bits)
{
    uint16_t align = uint16_t(channels * bits / 8);
    return Le16(1) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits);
}

// One MPEG frame: the header, then `length - 4` bytes of body (zeros unless given).
inline Bytes Frame(uint32_t header, size_t length, const Bytes &body = Bytes())
{
    Bytes frame = Be32(header) + body;
    frame.resize(length, '\0');
    return frame;
}

// Runs a shell command; the test fails when it does.
inline void Run(const std::string &command)
{
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// Fixtures made once per test program by the real encoders, in one folder.
class Fixtures {
  public:
    static Fixtures &Get()
    {
        static Fixtures fixtures;
        return fixtures;
    }
    // "tone.wav" (2 s, 44100 Hz 16-bit stereo PCM, sox), "adpcm.wav" (MS ADPCM with a fact
    // chunk, sox), "tagged.wav" (PCM with a LIST chunk between the format and the data,
    // ffmpeg), "cbr.mp3", "cbr_id3.mp3", "vbr.mp3", "vbr_id3.mp3" (lame, 128 kbit/s and
    // -V 2), "mpeg.wav" (MPEG Layer-3 in WAVE with a fact chunk, ffmpeg), "tone.ogg" (oggenc),
    // "tone.opus" (opusenc).
    std::string Path(const std::string &name)
    {
        if (!made_.count(name)) {
            Make(name);
            made_[name] = true;
        }
        return scratch_ / name;
    }

  private:
    void Make(const std::string &name)
    {
        const std::string dir = scratch_.path;
        auto tone = [&] {
            if (!std::filesystem::exists(dir + "/tone.wav"))
                Run("sox -n -r 44100 -c 2 -b 16 " + dir + "/tone.wav synth 2 sine 440");
            return dir + "/tone.wav";
        };
        if (name == "tone.wav")
            tone();
        else if (name == "adpcm.wav")
            Run("sox " + tone() + " -e ms-adpcm " + dir + "/adpcm.wav");
        else if (name == "tagged.wav")
            Run("ffmpeg -y -i " + tone() + " -metadata title=Tone -c:a pcm_s16le " + dir + "/tagged.wav");
        else if (name == "cbr.mp3")
            Run("lame --quiet -b 128 " + tone() + " " + dir + "/cbr.mp3");
        else if (name == "cbr_id3.mp3")
            Run("lame --quiet -b 128 --add-id3v2 --pad-id3v2-size 300 --tt Tone " + tone() + " " + dir +
                "/cbr_id3.mp3");
        else if (name == "vbr.mp3")
            Run("lame --quiet -V 2 " + tone() + " " + dir + "/vbr.mp3");
        else if (name == "vbr_id3.mp3")
            Run("lame --quiet -V 2 --add-id3v2 --tt Tone " + tone() + " " + dir + "/vbr_id3.mp3");
        else if (name == "mpeg.wav")
            Run("ffmpeg -y -i " + tone() + " -c:a libmp3lame -b:a 128k " + dir + "/mpeg.wav");
        else if (name == "tone.ogg")
            Run("oggenc -Q " + tone() + " -o " + dir + "/tone.ogg");
        else if (name == "tone.opus")
            Run("opusenc --quiet " + tone() + " " + dir + "/tone.opus");
        else
            FAIL() << "no fixture " << name;
    }
    Scratch scratch_;
    std::map<std::string, bool> made_;
};

// Every test of this area runs with the stand-in started, offscreen and on the virtual
// clock, and leaves no window, box or fault behind.
class FileInfoTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        TestUiStart(true, &KeldapResources);
        ResetShellState();
        ResetEngineState();
        ResetDisplayState();
        JapaneseUi = FALSE;
        levelwarning = 0;
        WinVersion = 0x0A00;
        // The layout units as start-up takes them from the OEM fixed font.
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, GetStockObject(OEM_FIXED_FONT));
        TEXTMETRIC tm;
        GetTextMetrics(dc, &tm);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        CharUnit = (WORD)tm.tmAveCharWidth;
        AscentUnit = (WORD)(tm.tmAscent / 2);
        DataSize = 0;
    }
    void TearDown() override
    {
        if (CurrentMmio)
            mmioClose(CurrentMmio, 0);
        CurrentMmio = 0;
        ReleaseFormat();
        pCodecFormat = nullptr;
        MainWindow = 0;
        DetailEdit = 0;
        TestKernelReset();
        TestUiReset();
    }
    Scratch scratch;
};

// A probe's outcome: its result, the report window's text, the boxes it showed and a
// copy of the record it built.
struct ProbeOutcome {
    WORD result = 0;
    std::string report;
    std::vector<TestMessageBoxRecord> boxes;
    alignas(4) MPEGLAYER3WAVEFORMAT mpeg{};  // 4-aligned, so its 32-bit fields are too
    alignas(4) WAVEFORMATEX wfx{};
    Bytes record;  // the record's bytes (26 for Vorbis, 30 for MPEG)
    bool mmioOpen = false;
    int liveLocalBlocks = 0;  // local blocks alive after the probe, besides those before
};

inline std::string WindowText(HWND hwnd)
{
    std::string text(GetWindowTextLength(hwnd) + 1, '\0');
    text.resize(GetWindowText(hwnd, text.data(), int(text.size())));
    return text;
}

// A plain top-level window to hold controls.
inline HWND HostWindow()
{
    static const char *className = "FileInfoTestHost";
    WNDCLASS wc{};
    if (!GetClassInfo(TestInstance(), className, &wc)) {
        wc.lpfnWndProc = DefWindowProc;
        wc.hInstance = TestInstance();
        wc.lpszClassName = className;
        RegisterClass(&wc);
    }
    return CreateWindow(className, "", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr, TestInstance(), nullptr);
}

// Opens `file` as the current file and runs the probe on it with a report window like
// the Detail dialog's.
inline ProbeOutcome RunProbe(const std::string &file, const std::function<WORD(HWND)> &probe)
{
    ProbeOutcome out;
    HWND host = HostWindow();
    HWND report = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY,
                               0, 0, 200, 200, host, (HMENU)(UINT_PTR)0xFFFF, TestInstance(), nullptr);
    TestClearMessageBoxes();
    int before = TestLiveLocalBlocks() - (FormatMemory ? 1 : 0);
    CurrentMmio = mmioOpen((LPSTR)file.c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    EXPECT_NE(CurrentMmio, nullptr) << file;
    out.result = probe(report);
    out.report = WindowText(report);
    out.boxes = TestMessageBoxes();
    out.mmioOpen = CurrentMmio != nullptr;
    if (out.result == ProbeFound && pFormat) {
        out.wfx = *pFormat;
        size_t size = sizeof(WAVEFORMATEX) + pFormat->cbSize;
        out.record.assign((const char *)pFormat, size);
        if (pFormat->wFormatTag == WAVE_FORMAT_MPEGLAYER3 && size == sizeof out.mpeg)
            memcpy(&out.mpeg, pFormat, sizeof out.mpeg);
        EXPECT_EQ((void *)pCodecFormat, (void *)pFormat);
    }
    out.liveLocalBlocks = TestLiveLocalBlocks() - (FormatMemory ? 1 : 0) - before;
    if (CurrentMmio)
        mmioClose(CurrentMmio, 0);
    CurrentMmio = 0;
    DestroyWindow(host);
    return out;
}

inline ProbeOutcome RunMpeg(const std::string &file)
{
    return RunProbe(file, [](HWND report) { return ProbeMpeg(report); });
}

inline ProbeOutcome RunOgg(const std::string &file, short offset = 0)
{
    return RunProbe(file, [offset](HWND report) { return ProbeOgg(report, offset); });
}

// Runs a dialog modally; once it is open, `inspect` sees it, then `closeId` is clicked
// (IDCANCEL: Escape is pressed).
// Returns the dialog's result.
inline INT_PTR RunDialog(const char *name, DLGPROC proc, const std::function<void(HWND)> &inspect, int closeId = IDOK)
{
    struct Visit {
        std::function<void(HWND)> inspect;
        int closeId;
        bool done;
    };
    static Visit *visit;
    static const char *className = "FileInfoTestProbe";
    WNDCLASS wc{};
    if (!GetClassInfo(TestInstance(), className, &wc)) {
        wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (msg == WM_USER && visit && !visit->done) {
                visit->done = true;
                HWND dlg = TestActiveDialog();
                if (dlg)
                    visit->inspect(dlg);
                if (visit->closeId == IDCANCEL)
                    TestKey(VK_ESCAPE);  // the dialogs have no Cancel button
                else
                    TestClickDlgItem(visit->closeId);
                return 0;
            }
            return DefWindowProc(hwnd, msg, wParam, lParam);
        };
        wc.hInstance = TestInstance();
        wc.lpszClassName = className;
        RegisterClass(&wc);
    }
    HWND helper = CreateWindow(className, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, TestInstance(), nullptr);
    Visit v{inspect, closeId, false};
    visit = &v;
    PostMessage(helper, WM_USER, 0, 0);
    INT_PTR result = DialogBox(TestInstance(), name, nullptr, proc);
    visit = nullptr;
    EXPECT_TRUE(v.done) << name << " never ran its loop";
    DestroyWindow(helper);
    return result;
}

// The texts of the dialog's controls by id.
inline std::string ItemText(HWND dlg, int id)
{
    HWND item = GetDlgItem(dlg, id);
    return item ? WindowText(item) : std::string("<no control>");
}

}  // namespace fi
