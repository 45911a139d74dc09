// The New-file dialog ("RECOPEN"): the file to record into, the recording
// format and the time limit, with the free space of the target file system
// and how many seconds of audio fit there.
//
// The "drive" of the name field is the file system holding the folder the
// typed name points into (its nearest existing folder; relative names count
// from the current directory).  It is measured again whenever that folder
// changes, and the free-space line names it by its mount point.
#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/messages.h"
#include "shell/shell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The order of these numbers matters. EnableItems and CheckRadioButton work on runs of them, so
// each group box comes directly before its buttons, and NEWFILE turns away commands numbered above
// IdAutoExtension, so that one has to stay the highest.
enum {
    IdBrowse = 133,
    IdName = 134,
    IdRateGroup = 135,
    Id44k = 136,
    Id22k = 137,
    Id11k = 138,
    IdChannelGroup = 139,
    IdStereo = 140,
    IdMono = 141,
    IdBitsGroup = 142,
    Id16Bit = 143,
    Id8Bit = 144,
    IdFreeSpace = 145,
    IdLimitGroup = 146,
    IdLimitYes = 147,
    IdLimitNo = 148,
    IdMinutesLabel = 149,
    IdMinutes = 150,
    IdNameLabel = 151,
    IdAutoExtension = 152,
};

const char *const JapaneseCaption = "録音用ファイルの新規作成";

struct ControlText {
    int id;
    const char *japanese;
};
// Controls missing from this table, such as the three rate buttons and the two bit-depth buttons,
// keep the text they already have.
const ControlText JapaneseTexts[] = {
    {IdNameLabel, "ファイル名(&N)"},
    {IdAutoExtension, "拡張子を自動付加する(&E)"},
    {IdRateGroup, "周波数(&F)"},
    {IdChannelGroup, "チャンネル数(&C)"},
    {IdStereo, "ｽﾃﾚｵ"},
    {IdMono, "ﾓﾉﾗﾙ"},
    {IdBitsGroup, "ビット数(&I)"},
    {IdBrowse, "参照(&B)..."},
    {IdLimitGroup, "時間制限(&T)"},
    {IdLimitYes, "有"},
    {IdLimitNo, "無"},
    {IdMinutesLabel, "分"},
};

// Dialog state: one dialog at a time.
DWORD SavedFreq;
// The radio buttons write rec_freq, rec_channel and rec_bits at once, so Cancel needs these copies
// to put the old format back.
short SavedChannel, SavedBits;
// Created only for the Japanese interface and owned by the dialog: the control goes on using it
// until WM_DESTROY deletes it.
HFONT JapaneseFont;
std::string DriveFolder;  // nearest existing folder last measured
std::string MountPoint;   // its file system's mount point

bool HasWildcard(const char *name)
{
    return strchr(name, '?') || strchr(name, '*');
}

// stat follows links, so a link to a folder counts as one. A path that cannot be examined counts
// as no folder.
bool IsFolder(const std::string &path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The nearest existing folder of the folder `name` points into.
std::string NearestFolder(const char *name)
{
    std::string folder = name;
    const size_t slash = folder.rfind('/');
    // A slash at position 0 is kept, so "/take.wav" gives "/" and not an empty string. A name
    // without a slash gives ".".
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash == 0 ? 1 : slash);
    // Drops one trailing part at a time. With only /home existing, "/home/new/x/take.wav" starts
    // at "/home/new/x", goes to "/home/new" and ends at "/home". A relative path that runs out of
    // slashes ends at ".".
    while (!IsFolder(folder)) {
        const size_t up = folder.rfind('/');
        if (up == std::string::npos) {
            folder.assign(1, '.');
            break;
        }
        folder = folder.substr(0, up == 0 ? 1 : up);
    }
    char resolved[KELDAP_PATH_MAX];
    // The absolute form is what MountPointOf needs to climb, and it lets OnNameChanged see two
    // spellings of one folder as equal.
    if (realpath(folder.c_str(), resolved))
        return resolved;
    return folder;
}

// The mount point of the file system that holds `folder` (an absolute path).
std::string MountPointOf(const std::string &folder)
{
    struct stat status;
    if (folder.empty() || folder[0] != '/' || stat(folder.c_str(), &status) != 0)
        return folder;
    std::string point = folder;
    // Climbs while the parent is on the same device. For "/home/u/rec" on a file system mounted at
    // /home, the climb reaches "/home" and stops, because "/" has another st_dev.
    while (point != "/") {
        const size_t up = point.rfind('/');
        const std::string parent = up == 0 ? std::string("/") : point.substr(0, up);
        struct stat above;
        if (stat(parent.c_str(), &above) != 0 || above.st_dev != status.st_dev)
            break;
        point = parent;
    }
    return point;
}

void MeasureFolder(const std::string &folder)
{
    // Remembered even if the measurement yields nothing, so typing on within the same folder does
    // not repeat it.
    DriveFolder = folder;
    MountPoint = MountPointOf(folder);
    // A file system that cannot be measured shows 0.
    ClusterBytes = DriveBytes = FreeBytes = 0;
    FreeSpaceBytes = 0;
    DriveSpace(folder.c_str());
}

void ShowFreeSpace(HWND dlg)
{
    char numbers[128];
    const double kilobytes = (double)FreeSpaceBytes / 1024.0;
    // 16-bit stereo at 44100 Hz is 2 * 44100 * 2 = 176400 bytes a second, so 10584000 free bytes
    // show as 10335.9 KB and 60.0 seconds.
    const double bytesPerSecond = (double)(rec_bits / 8) * rec_freq * rec_channel;
    // The rate is 0 when any of the three format values is 0, or when rec_bits is below 8. The
    // seconds are then left out, since they would be a division by zero.
    if (bytesPerSecond != 0)
        snprintf(numbers, sizeof numbers,
                 JapaneseUi ? "ドライブの残り容量 %.1f KB (約%.1f秒ぶん)" : "Drive free space %.1f KB (%.1f sec)",
                 kilobytes, (double)FreeSpaceBytes / bytesPerSecond);
    else
        snprintf(numbers, sizeof numbers, JapaneseUi ? "ドライブの残り容量 %.1f KB" : "Drive free space %.1f KB",
                 kilobytes);
    // The file system is named by its mount point ("/home"), as df names it.
    std::string text = MountPoint.empty() ? std::string() : MountPoint + " ";
    // Only the numbers pass through this loop. The mount point is already in the text, so a dot in
    // its name stays a dot.
    for (const char *p = numbers; *p; p++) {
        // The worded form of the Japanese interface reads the decimal point as 点.
        if (*p == '.' && JapaneseUi && levelwarning)
            text += "点";
        else
            text += *p;
    }
    SetDlgItemText(dlg, IdFreeSpace, text.c_str());
}

// Both ends are included, so `first` to `last` must be one unbroken run of control numbers.
void EnableItems(HWND dlg, int first, int last, BOOL enable)
{
    for (int id = first; id <= last; id++)
        EnableWindow(GetDlgItem(dlg, id), enable);
}

// Re-creates the two edit controls with the border of the current look and
// puts each back after its label in the tab order.
void RelayoutEdits(HWND dlg)
{
    HWND name = RecreateControl(dlg, IdName, "edit");
    // Z-order is tab order in a dialog. The two flags make the call ignore the zero position and
    // size, so only the order changes.
    if (name)
        SetWindowPos(name, GetDlgItem(dlg, IdNameLabel), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    HWND minutes = RecreateControl(dlg, IdMinutes, "edit");
    if (minutes)
        SetWindowPos(minutes, GetDlgItem(dlg, IdMinutesLabel), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void SetJapaneseTexts(HWND dlg)
{
    HDC screen = GetDC(0);
    // The system font is selected only to be measured. The previous font goes back before the DC
    // is released.
    HGDIOBJ previous = SelectObject(screen, GetStockObject(SYSTEM_FONT));
    TEXTMETRIC metrics;
    memset(&metrics, 0, sizeof metrics);
    GetTextMetrics(screen, &metrics);
    SelectObject(screen, previous);
    ReleaseDC(0, screen);
    LOGFONT font;
    memset(&font, 0, sizeof font);
    // A negative height asks for a character height and not a cell height. A system font 16 high
    // gives 32 / -3 = -10, the fraction being dropped.
    font.lfHeight = (2 * metrics.tmHeight) / -3;
    font.lfCharSet = SHIFTJIS_CHARSET;
    JapaneseFont = CreateFontIndirect(&font);
    if (JapaneseFont)
        SendDlgItemMessage(dlg, IdAutoExtension, WM_SETFONT, (WPARAM)JapaneseFont, TRUE);
    SetWindowText(dlg, JapaneseCaption);
    for (const ControlText &entry : JapaneseTexts)
        SetDlgItemText(dlg, entry.id, entry.japanese);
}

// The radio groups fitted to what the input device can record.
void FitFormatToInput(HWND dlg)
{
    // The masks match the WAVE_FORMAT_* flags, four bits to a rate: 0xAAA takes the stereo bits,
    // 0xCCC the 16-bit ones, 0xFF0 the two higher rates and 0xF00 the highest. With 0x00F, stereo
    // and 16 bits stay on offer but the rate is forced to 11025. Each property is tested on its
    // own; whether the combination works is settled by the query in OnOk.
    if (InputFormats & 0xAAA) {
        if (rec_channel == 2)
            CheckDlgButton(dlg, IdStereo, BST_CHECKED);
        else if (rec_channel == 1)
            CheckDlgButton(dlg, IdMono, BST_CHECKED);
    } else {
        // Changes the setting itself and not just the button, so that the free-space line and OnOk
        // agree with what is shown.
        rec_channel = 1;
        CheckDlgButton(dlg, IdMono, BST_CHECKED);
        EnableItems(dlg, IdChannelGroup, IdMono, FALSE);
    }
    if (InputFormats & 0xCCC) {
        if (rec_bits == 16)
            CheckDlgButton(dlg, Id16Bit, BST_CHECKED);
        else if (rec_bits == 8)
            CheckDlgButton(dlg, Id8Bit, BST_CHECKED);
    } else {
        rec_bits = 8;
        CheckDlgButton(dlg, Id8Bit, BST_CHECKED);
        EnableItems(dlg, IdBitsGroup, Id8Bit, FALSE);
    }
    // Must come before the rate tests below, which would replace such a rate. No button is checked
    // and rec_freq stays as it is.
    if (rec_freq != 11025 && rec_freq != 22050 && rec_freq != 44100) {
        EnableItems(dlg, IdRateGroup, Id11k, FALSE);  // a rate from the command line
        return;
    }
    if (!(InputFormats & 0xFF0)) {
        rec_freq = 11025;
        CheckDlgButton(dlg, Id11k, BST_CHECKED);
        EnableItems(dlg, IdRateGroup, Id11k, FALSE);
        return;
    }
    // Here 22050 is possible but 44100 is not: a 44100 setting drops to 22050, and only that one
    // button is disabled.
    if (!(InputFormats & 0xF00)) {
        if (rec_freq == 44100)
            rec_freq = 22050;
        CheckDlgButton(dlg, rec_freq == 22050 ? Id22k : Id11k, BST_CHECKED);
        EnableWindow(GetDlgItem(dlg, Id44k), FALSE);
        return;
    }
    CheckDlgButton(dlg, rec_freq == 44100 ? Id44k : rec_freq == 22050 ? Id22k : Id11k, BST_CHECKED);
}

void OnInitDialog(HWND dlg)
{
    Dialog3dHook = RelayoutEdits;
    if (WinVersion > 0x35E) {
        ApplyDialog3d(dlg);
        AddDialog3dItem(dlg);
    }
    JapaneseFont = 0;
    if (JapaneseUi)
        SetJapaneseTexts(dlg);
    // Saved before FitFormatToInput, which may change all three. Cancel then undoes its changes
    // too.
    SavedFreq = rec_freq;
    SavedChannel = rec_channel;
    SavedBits = rec_bits;

    char minutes[64];
    FormatMinutes(EndTime, minutes, sizeof minutes);
    SetDlgItemText(dlg, IdMinutes, minutes);
    // TimeLimit 0 means no limit, while EndTime keeps the minutes last entered. The field
    // therefore shows them even when it is disabled.
    if (TimeLimit != 0) {
        CheckDlgButton(dlg, IdLimitYes, BST_CHECKED);
    } else {
        CheckDlgButton(dlg, IdLimitNo, BST_CHECKED);
        EnableWindow(GetDlgItem(dlg, IdMinutes), FALSE);
        EnableWindow(GetDlgItem(dlg, IdMinutesLabel), FALSE);
    }
    FitFormatToInput(dlg);

    // One less than the buffer size, leaving room for the terminating zero.
    SendDlgItemMessage(dlg, IdName, EM_LIMITTEXT, KELDAP_PATH_MAX - 1, 0);
    // The empty name stands for the current directory. The line is drawn after FitFormatToInput
    // because its seconds depend on the fitted format.
    MeasureFolder(NearestFolder(""));
    ShowFreeSpace(dlg);
    SetFocus(GetDlgItem(dlg, IdName));
    if (AutoExtention)
        CheckDlgButton(dlg, IdAutoExtension, BST_CHECKED);
}

// Runs on each change of the name field, but measures and redraws only when the text leads to
// another existing folder.
void OnNameChanged(HWND dlg)
{
    char name[KELDAP_PATH_MAX];
    GetDlgItemText(dlg, IdName, name, sizeof name);
    const std::string folder = NearestFolder(name);
    if (folder != DriveFolder) {
        MeasureFolder(folder);
        ShowFreeSpace(dlg);
    }
}

void Browse(HWND dlg)
{
    GetDlgItemText(dlg, IdName, CurrentFileName, KELDAP_PATH_MAX);
    std::string name = CurrentFileName;
    std::string folder;
    std::string file;
    const size_t slash = name.rfind('/');
    if (name.empty()) {
        // no initial folder, no name
    } else if (HasWildcard(name.c_str())) {
        if (slash != std::string::npos) {
            folder = name.substr(0, slash == 0 ? 1 : slash);
            file = name.substr(slash + 1);
        } else {
            file = name;  // the pattern
        }
    } else if (name.back() == '/') {
        folder = name.size() > 1 ? name.substr(0, name.size() - 1) : name;
    } else if (IsFolder(name)) {
        folder = name;
    } else if (slash != std::string::npos) {
        folder = name.substr(0, slash == 0 ? 1 : slash);
    }
    snprintf(CurrentFileName, KELDAP_PATH_MAX, "%s", file.c_str());

    // Pairs of label and pattern, each ended by a zero. The written final \0 and the literal's own
    // terminator together make the double zero that ends the list.
    static const char japaneseFilter[] = "ｻｳﾝﾄﾞ(*.WAV)\0*.WAV\0全ファイル(*.*)\0*.*\0";
    static const char englishFilter[] = "Sound(*.WAV)\0*.WAV\0All files (*.*)\0*.*\0";
    OPENFILENAME ofn;
    memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = dlg;
    ofn.lpstrFilter = JapaneseUi ? japaneseFilter : englishFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = CurrentFileName;
    ofn.nMaxFile = KELDAP_PATH_MAX;
    ofn.lpstrFileTitle = CurrentFileTitle;
    ofn.nMaxFileTitle = KELDAP_PATH_MAX;
    // Points into `folder`, which has to stay alive and unchanged until GetSaveFileName returns.
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrTitle = JapaneseUi ? "参照" : "Browse";
    ofn.Flags = OFN_HIDEREADONLY;
    if (GetSaveFileName(&ofn)) {
        // Its change notification measures the drive and redraws the line.
        SetDlgItemText(dlg, IdName, CurrentFileName);
        SetFocus(GetDlgItem(dlg, IdName));
    } else {
        // NearestFolder does not return an empty string, so the comparison in OnNameChanged is
        // bound to differ and the free space is measured afresh, even though the name is the same.
        DriveFolder.clear();
        OnNameChanged(dlg);
    }
}

// Appends `suffix`; false when the name would not fit.
bool Append(char *name, const char *suffix)
{
    const size_t length = strlen(name);
    // `name` must be a buffer of KELDAP_PATH_MAX bytes. The >= keeps a byte for the terminator,
    // and a refused name is left unchanged.
    if (length + strlen(suffix) >= KELDAP_PATH_MAX)
        return false;
    memcpy(name + length, suffix, strlen(suffix) + 1);
    return true;
}

// The dialog stays open afterwards, so callers return without reaching EndDialog.
void RefuseName(HWND dlg)
{
    MessageBox(
        dlg, JapaneseUi ? "ファイルを作成できません。\nファイル名は正しいですか？" : "File cannot create.\nfile name ?",
        JapaneseUi ? JapaneseCaption : "RecOpen", MB_ICONEXCLAMATION);
}

// The name completed: automatic names for folders, the ".WAV" extension.
bool CompleteName(HWND dlg)
{
    // An alias and not a copy: the completion is made directly in CurrentFileName.
    char *name = CurrentFileName;
    const size_t length = strlen(name);
    if (length > 0 && name[length - 1] == '/' && !AutoFileName(name)) {
        RefuseName(dlg);
        return false;
    }
    // A changed name is checked again, because "take.WAV" may itself be a folder. "take" first
    // gains the extension; on the second round its dot prevents another, and the loop ends if it
    // is no folder.
    for (;;) {
        if (PathKind(name) == 1 && (!Append(name, "/") || !AutoFileName(name))) {
            RefuseName(dlg);
            return false;
        }
        if (AutoExtention && !strchr(name, '.')) {
            if (!Append(name, ".WAV")) {
                RefuseName(dlg);
                return false;
            }
            continue;
        }
        return true;
    }
}

bool MakeAbsolute(HWND dlg)
{
    if (CurrentFileName[0] == '/')
        return true;
    // Against the current directory, without resolving links.
    char folder[KELDAP_PATH_MAX];
    if (!getcwd(folder, sizeof folder)) {
        RefuseName(dlg);
        return false;
    }
    // Built in a separate string, since snprintf must not read from the buffer it writes. The
    // slash test keeps a current directory of "/" from giving "//take.WAV".
    std::string full = std::string(folder) + (folder[strlen(folder) - 1] == '/' ? "" : "/") + CurrentFileName;
    if (full.size() >= KELDAP_PATH_MAX) {
        RefuseName(dlg);
        return false;
    }
    snprintf(CurrentFileName, KELDAP_PATH_MAX, "%s", full.c_str());
    return true;
}

void OnOk(HWND dlg)
{
    GetDlgItemText(dlg, IdName, CurrentFileName, KELDAP_PATH_MAX);
    if (!CurrentFileName[0] && !AutoFileName(CurrentFileName)) {
        RefuseName(dlg);
        return;
    }
    if (HasWildcard(CurrentFileName)) {
        Browse(dlg);  // a pattern is not a file name
        return;
    }
    if (!CompleteName(dlg))
        return;
    // Asked before the trial open below, because MMIO_CREATE cuts an existing file to zero length.
    if (PathKind(CurrentFileName) == 2) {
        std::string question =
            std::string(CurrentFileName) + (JapaneseUi ? "\nこのファイルはすでに存在します。\n\n上書きしますか？"
                                                       : "\nThis file is exist.\n\nOverwrite?");
        if (MessageBox(dlg, question.c_str(), JapaneseUi ? JapaneseCaption : "RecOpen",
                       MB_ICONEXCLAMATION | MB_YESNO) != IDYES)
            return;
    }
    MMIOINFO info;
    memset(&info, 0, sizeof info);
    // Opened only to learn whether the file can be created, then closed again. On failure `info`
    // carries the reason back, which tells a file in use from a bad name.
    HMMIO check = mmioOpen(CurrentFileName, &info, MMIO_CREATE | MMIO_WRITE);
    if (!check) {
        if (info.wErrorRet == MMIOERR_SHARINGVIOLATION)
            ShowMessageEx(dlg, MB_ICONEXCLAMATION, MSG_FILE_IN_USE);
        else
            RefuseName(dlg);
        return;
    }
    mmioClose(check, 0);

    PCMWAVEFORMAT format;
    memset(&format, 0, sizeof format);
    format.wf.wFormatTag = WAVE_FORMAT_PCM;
    format.wf.nChannels = (WORD)rec_channel;
    format.wf.nSamplesPerSec = rec_freq;
    // For 16-bit stereo this is 2 * 2 = 4 bytes, and at 44100 Hz the next line gives 176400 bytes
    // a second.
    format.wf.nBlockAlign = (WORD)((rec_bits / 8) * rec_channel);
    format.wf.nAvgBytesPerSec = (DWORD)format.wf.nBlockAlign * rec_freq;
    format.wBitsPerSample = (WORD)rec_bits;
    // The query reads a whole WAVEFORMATEX; cbSize 0 for PCM.
    WAVEFORMATEX query;
    memset(&query, 0, sizeof query);
    memcpy(&query, &format, sizeof format);
    HWAVEIN unused = 0;
    // WAVE_FORMAT_QUERY only asks whether the format is possible. No device is opened, so there is
    // nothing to close.
    if (waveInOpen(&unused, WAVE_MAPPER, &query, 0, 0, WAVE_FORMAT_QUERY) != 0) {
        ShowMessageEx(dlg, MB_ICONEXCLAMATION, MSG_NO_SUPPORT, MSGV_INPUT);
        return;
    }
    if (!MakeAbsolute(dlg))
        return;

    char minutes[16];
    GetDlgItemText(dlg, IdMinutes, minutes, sizeof minutes);
    // Rounded to whole seconds: "1.5" gives 90, and "0.333" gives 19.98 + 0.5, cut to 20, which
    // FormatMinutes turns back into "0.333". Text that is no number gives 0.
    EndTime = (LONG)(atof(minutes) * 60 + 0.5);
    TimeLimit = IsDlgButtonChecked(dlg, IdLimitYes) ? EndTime : 0;
    EndDialog(dlg, 1);
}

void OnCommand(HWND dlg, int id, int code)
{
    switch (id) {
    case IdAutoExtension:
        // Takes effect at once and is not among the values Cancel restores.
        AutoExtention = IsDlgButtonChecked(dlg, IdAutoExtension) ? 1 : 0;
        break;
    case Id44k:
    case Id22k:
    case Id11k:
        CheckRadioButton(dlg, Id44k, Id11k, id);
        rec_freq = id == Id44k ? 44100 : id == Id22k ? 22050 : 11025;
        ShowFreeSpace(dlg);
        break;
    case IdStereo:
    case IdMono:
        CheckRadioButton(dlg, IdStereo, IdMono, id);
        rec_channel = id == IdStereo ? 2 : 1;
        ShowFreeSpace(dlg);
        break;
    case Id16Bit:
    case Id8Bit:
        CheckRadioButton(dlg, Id16Bit, Id8Bit, id);
        rec_bits = id == Id16Bit ? 16 : 8;
        ShowFreeSpace(dlg);
        break;
    case IdLimitYes:
    case IdLimitNo:
        CheckRadioButton(dlg, IdLimitYes, IdLimitNo, id);
        // Only the look changes here. The choice and the minutes are read when OK is accepted.
        EnableWindow(GetDlgItem(dlg, IdMinutes), id == IdLimitYes);
        EnableWindow(GetDlgItem(dlg, IdMinutesLabel), id == IdLimitYes);
        break;
    case IdName:
        if (code == EN_CHANGE)
            OnNameChanged(dlg);
        break;
    case IdBrowse:
        Browse(dlg);
        break;
    case IDOK:
        OnOk(dlg);
        break;
    case IDCANCEL:
        // The free-space line needs no redraw, as the dialog closes. The result 0 tells the caller
        // of a cancel; OnOk ends with 1.
        rec_freq = SavedFreq;
        rec_channel = SavedChannel;
        rec_bits = SavedBits;
        EndDialog(dlg, 0);
        break;
    default:
        break;
    }
}

}  // namespace

void ResetNewFileState(void)
{
    SavedFreq = 0;
    SavedChannel = SavedBits = 0;
    JapaneseFont = nullptr;
    DriveFolder.clear();
    MountPoint.clear();
}

void FormatMinutes(LONG seconds, char *text, size_t size)
{
    snprintf(text, size, "%.3f", seconds / 60.0);
    size_t length = strlen(text);
    // Zeros are stripped only back to the decimal point, so 600 seconds go from "10.000" to "10."
    // and then "10". 90 seconds give "1.5", and 0 gives "0".
    while (length > 1 && text[length - 1] == '0')
        text[--length] = '\0';
    if (length > 1 && text[length - 1] == '.')
        text[--length] = '\0';
}

BOOL CALLBACK NEWFILE(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG:
        OnInitDialog(dlg);
        return 0;  // the focus is set above
    case WM_COMMAND:
        // IDOK and IDCANCEL are small numbers and pass this test.
        if (wParam > IdAutoExtension)
            return 0;
        // The 16-bit packing of WM_COMMAND: wParam is the control number alone, and the
        // notification code is in the high word of lParam.
        OnCommand(dlg, (int)wParam, HIWORD(lParam));
        return 1;
    case WM_SYSCOMMAND:
        return Dialog3dSysCommand(dlg, wParam);
    case WM_DESTROY:
        if (JapaneseFont)
            DeleteObject(JapaneseFont);
        JapaneseFont = 0;
        // Cleared only if it is still this dialog's, so a hook set by another dialog in the
        // meantime survives.
        if (Dialog3dHook == RelayoutEdits)
            Dialog3dHook = nullptr;
        return 0;
    default:
        return 0;
    }
}
