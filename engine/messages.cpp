// The message texts in both languages and the engine's message boxes.
#include "engine/messages.h"
#include "shell/shell.h"

#include <cstdio>

// Turns a message number into text in the user's language and shows it in a message box. With
// JapaneseUi set, the text is looked up in a table by number and variant; otherwise, or when the
// table has no entry for the number, English is used. The box routines get their text from this
// one lookup, except the diagnostic box, which shows the caller's string unchanged. Multimedia
// error codes have their own table, in English only.
struct JapaneseEntry {
    int id;
    // Tells apart several texts under one number; entries whose number has a single text carry 0.
    int variant;
    const char *text;
};

// Order matters among entries that share a number: the first one also serves variants not listed.
// Texts holding %s or %d are formats, which the caller has to fill in.
static const JapaneseEntry Japanese[] = {
    {MSG_DISK_FULL, 0, "Disk Full or I/O Error!\n録音を中止しました"},
    {MSG_FILE_DESTROYED, 0, "WAVEファイルが壊れています。"},
    {MSG_CANT_WRITE_FMT, 0, "形式チャンクに書き込めません"},
    {MSG_DATA_LOCK_FAILED, 0, "データ チャンクのロックに失敗しました。%d %ld"},
    {MSG_HEADER_ALLOC, 0, "ヘッダー確保失敗"},
    {MSG_RECOVER_QUESTION, 0, "WAVEファイルが壊れています。\n修復を試みますか？"},
    {MSG_RECOVER_INTERRUPTED, 0,
     "録音が中断されたファイルがあります。\n%s\n（録音された長さ %s）\n修復して開きますか？"},
    {MSG_METER_NAME, 0, "レベルメーター"},
    {MSG_METER_LEVELS, 0, "左 %s、右 %s"},
    {MSG_METER_SILENT, 0, "無音"},
    {MSG_NO_MEMORY, MSGV_FORMAT_BLOCK, "極度のメモリ不足です。"},
    {MSG_NO_MEMORY, MSGV_DEVICE_NOMEM, "メモリの割り当てができません。"},
    {MSG_CANT_READ_FMT, 0, "形式チャンクを読み取れません。"},
    {MSG_CANT_CREATE_DATA, 0, "データチャンクを作成できません"},
    {MSG_CANT_READ_DATA, 0, "データチャンクを読み取れません。%d %ld"},
    {MSG_HEADER_LOCK, 0, "ヘッダーロック失敗"},
    {MSG_NOT_ENOUGH_MEMORY, 0, "メモリ不足です。"},
    {MSG_NO_SUPPORT, MSGV_OUTPUT, "この形式を再生できるドライバがありません。"},
    {MSG_NO_SUPPORT, MSGV_INPUT, "サウンドドライバは、この形式を録音できません。"},
    {MSG_CANT_OPEN_WAVEOUT, MSGV_BADDEVICEID, "範囲外のデバイスIDが指定されました。"},
    {MSG_CANT_OPEN_WAVEOUT, MSGV_ALLOCATED_OPEN, "他のソフトが再生回路を使っています。"},
    {MSG_CANT_OPEN_WAVEOUT, MSGV_ALLOCATED_PLAY, "他のソフトがサウンドを使っています。"},
    {MSG_CANT_OPEN_WAVEOUT, MSGV_OTHER, "音声出力デバイスを開けません。"},
    {MSG_HEADER_FAILED, 0, "ウェーブヘッダーの準備ができません"},
    {MSG_CANT_GET_LEVEL, 0, "現在値を獲得できない"},
    {MSG_MEMORY_LOCK, 0, "メモリのロックに失敗しました。"},
    {MSG_NO_DATA, MSGV_RIFF, "RIFFファイルにデータ チャンクがありません。"},
    {MSG_NO_DATA, MSGV_WAVE, "WAVEファイルにデータ チャンクがありません。"},
    {MSG_NO_DATA, MSGV_STREAM, "ファイルに音声データがありません。"},
    {MSG_CANT_OPEN_WAVEIN, 0, "音声入力デバイスを開けません。"},
    {MSG_WAVEOUTWRITE, 0, "デバイスへの出力に失敗しました。"},
    {MSG_CANT_OPEN_MIXER, 0, "ミキサーをオープンできない"},
    {MSG_FILE_NAME, 0, "ファイル名が未入力。"},
    {MSG_DATA_EMPTY, 0, "データ チャンクが空です。"},
    {MSG_READING_FILE, 0, "ファイル読み込み中"},
    {MSG_ADDBUFFER, 0, "バッファの登録に失敗"},
    {MSG_CANT_GET_MIXER, 0, "ミキサーラインを獲得できない"},
    {MSG_CANT_OPEN_FILE, 0, "ファイルを開けません。"},
    {MSG_CANT_CREATE_RIFF, 0, "RIFFチャンクが作成できません"},
    {MSG_ALLOCATING, 0, "メモリ確保中"},
    {MSG_REC_FAILED, 0, "録音失敗"},
    {MSG_CANT_GET_CONTROL, 0, "ﾐｷｻｰｺﾝﾄﾛｰﾙを獲得できない"},
    {MSG_NOT_WAVE, MSGV_NOT_RIFF, "指定したファイルは、RIFFファイルではありません。"},
    {MSG_NOT_WAVE, MSGV_RIFF_NOT_WAVE, "指定したファイルは、WAVEファイルではありません。"},
    {MSG_CANT_CREATE_FMT, 0, "FMTチャンクが作成できません"},
    {MSG_CANT_DISPLAY_LEVEL, 0, "レベル表示不可"},
    {MSG_PLAY_OPEN, 0, "再生用にファイルを開く"},
    {MSG_CANT_RECOVER, 0, "修復失敗"},
    {MSG_RECORDING, 0, "録音中"},
    {MSG_FILE_IN_USE, 0, "このファイルは別のKELDAPが録音中です。"},
    {MSG_TAKE_SAVED_AS, 0, "録音中にファイルが削除されました。\n録音は次の名前で保存しました："},
};

// Scans the table from the top and returns at once on an exact match of number and variant.
// Returns nullptr only when the number has no entry at all, which MessageText takes as the signal
// to use English.
const char *JapaneseText(int id, int variant)
{
    const char *first = nullptr;
    for (const JapaneseEntry &e : Japanese) {
        if (e.id != id)
            continue;
        if (e.variant == variant)
            return e.text;
        if (!first)
            first = e.text;
    }
    return first;  // an unknown variant falls back to the number's first text
}

// Takes no variant, so all variants of a number share one English text. Numbers without a case
// here are passed to LoadText.
const char *EnglishText(int id)
{
    switch (id) {
    case MSG_CANT_RECOVER:
        return "cant recover";
    case MSG_RECORDING:
        return "Recording...";
    case MSG_FILE_IN_USE:
        return "This file is being recorded by another KELDAP.";
    case MSG_TAKE_SAVED_AS:
        return "The file was deleted while recording.\nThe take was saved as";
    default:
        return LoadText((UINT)id);
    }
}

const char *MessageText(int id, int variant)
{
    if (JapaneseUi) {
        const char *t = JapaneseText(id, variant);
        if (t)
            return t;
    }
    return EnglishText(id);
}

// With a null caption Windows titles the box "Error". Returns the button pressed, so flags that
// offer a choice can be used for questions.
int ShowMessageEx(HWND owner, UINT flags, int id, int variant)
{
    return MessageBox(owner, MessageText(id, variant), nullptr, flags);
}

int ShowMessage(int id, int variant)
{
    return ShowMessageEx(MainWindow, MB_ICONEXCLAMATION, id, variant);
}

// The text must take its values as %d and then %ld, in both languages, as the Japanese
// MSG_DATA_LOCK_FAILED does; getwavemem passes it the block index and the buffer size.
int ShowMessageNumbers(int id, int a, long b, int variant)
{
    char text[512];
    // Output beyond 511 bytes is cut, still terminated.
    std::snprintf(text, sizeof text, MessageText(id, variant), a, b);
    return MessageBox(MainWindow, text, nullptr, MB_ICONEXCLAMATION);
}

int ShowDiagnostic(const char *text, HWND owner)
{
    return MessageBox(owner, text, nullptr, MB_OK);
}

// Fixed widths, so a shorter text covers a longer one drawn at the same place.
static const char *const MmErrors[] = {
    "unspecified error         ", "device ID out of range    ",           "driver failed enable      ",
    "device already allocated  ", "device handle is invalid  ",           "no device driver present  ",
    "memory allocation error   ", "function isn't supported  ",           "error value out of range  ",
    "invalid flag passed       ", "invalid parameter passed  ",           "handle being used         ",
    "specified alias not found ", "bad registry database     ",           "registry key not found    ",
    "registry read error       ", "registry write error      ",           "registry delete error     ",
    "registry value not found  ", "driver does not call DriverCallback ",
};

// Codes 1 to 20 select entries 0 to 19, so 4 gives "device already allocated". Anything else, 0
// included, is shown as a number.
const char *MmErrorText(UINT code)
{
    // Static so that the pointer outlives the call; the next unlisted code overwrites the text, so
    // use or copy it before then.
    static char other[64];
    if (code >= 1 && code <= 20)
        return MmErrors[code - 1];
    std::snprintf(other, sizeof other, "error=%u                           ", code);
    return other;
}
