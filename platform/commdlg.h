// The open and save dialogs.
//
// Contract (UI thread):
// - lpstrFilter holds pairs of texts, each 0-terminated, the list ended by
//   an empty text: "Sound files\0*.wav;*.mp3\0All files\0*.*\0".  Patterns
//   match without regard to case.  nFilterIndex (1-based) picks the first
//   filter shown and is set to the one in use on return.
// - lpstrFile holds the initial name on entry (may be "") and the chosen
//   path on return; lpstrFileTitle, when given, receives the name without
//   its folder.  Both are cut at their sizes minus one byte; a path that does
//   not fit makes the call fail with FNERR_BUFFERTOOSMALL and the first two
//   bytes of lpstrFile holding the size needed, as the desktop does.
// - nFileOffset and nFileExtension index into lpstrFile (0 when there is
//   no extension).
// - OFN_FILEMUSTEXIST: only an existing regular file can be chosen;
//   OFN_OVERWRITEPROMPT: asks before an existing file is replaced;
//   OFN_HIDEREADONLY is accepted (there is no read-only check box).
// - FALSE when the user cancels (CommDlgExtendedError 0) or on error.
// - The test interface (test_ui.h) can answer the next dialog instead.
#pragma once

#include "types.h"

typedef UINT_PTR(CALLBACK *LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFN {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPSTR lpstrFile;
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
} OPENFILENAME, *LPOPENFILENAME;

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_SHOWHELP 0x00000010
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_ENABLETEMPLATEHANDLE 0x00000080
#define OFN_NOVALIDATE 0x00000100
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_EXTENSIONDIFFERENT 0x00000400
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_SHAREAWARE 0x00004000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_NOTESTFILECREATE 0x00010000
#define OFN_EXPLORER 0x00080000
#define OFN_NODEREFERENCELINKS 0x00100000
#define OFN_LONGNAMES 0x00200000

#define CDERR_DIALOGFAILURE 0xFFFF
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define FNERR_SUBCLASSFAILURE 0x3001
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003

BOOL WINAPI GetOpenFileName(OPENFILENAME *ofn);
BOOL WINAPI GetSaveFileName(OPENFILENAME *ofn);
DWORD WINAPI CommDlgExtendedError(void);
// The name part of path copied into title (size bytes); 0 on success, the
// size needed when it does not fit.
short WINAPI GetFileTitle(LPCSTR path, LPSTR title, WORD size);
