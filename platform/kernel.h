// Kernel services of the stand-in: version facts, global and local memory,
// profile (INI) functions, plain file I/O, disk space, modules, Yield,
// WinExec and WinHelp.
//
// Contract, for every routine here:
// - Called on the UI thread.  Memory routines also tolerate other threads
//   (one lock guards the block table), nothing else does.
// - A bad handle never crashes: it gives the documented failure value.
// - Texts are UTF-8 byte strings; paths are POSIX, "/" the only separator.
// - The test interface (test_kernel.h) can change the reported facts, fail a
//   chosen allocation or lock, fill the disk after N bytes, fake the disk
//   space and record programs instead of starting them.
#pragma once

#include <cstdint>
#include <cstdio>  // SEEK_SET, SEEK_CUR, SEEK_END

#include "types.h"

// ---------------------------------------------------------------- version
// GetVersion: low byte the major version, next byte the minor version, high
// word the DOS version (high byte major, low byte minor).  The stand-in
// reports 10.0 on DOS 7.10: 0x070A000A.
DWORD WINAPI GetVersion(void);

// Processor and mode flags of GetWinFlags.  The stand-in reports a 386-class
// processor or better in enhanced mode (never WF_CPU286).
#define WF_PMODE 0x0001
#define WF_CPU286 0x0002
#define WF_CPU386 0x0004
#define WF_CPU486 0x0008
#define WF_STANDARD 0x0010
#define WF_WIN286 0x0010
#define WF_ENHANCED 0x0020
#define WF_WIN386 0x0020
#define WF_CPU086 0x0040
#define WF_CPU186 0x0080
#define WF_LARGEFRAME 0x0100
#define WF_SMALLFRAME 0x0200
#define WF_80x87 0x0400
#define WF_PAGING 0x0800
DWORD WINAPI GetWinFlags(void);

#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002
#define SEM_NOALIGNMENTFAULTEXCEPT 0x0004
#define SEM_NOOPENFILEERRORBOX 0x8000
// Stores the mode and returns the previous one; the stand-in never shows a
// system box for a file error anyway.
UINT WINAPI SetErrorMode(UINT mode);

// ---------------------------------------------------------------- language
typedef WORD LANGID;
#define MAKELANGID(primary, sub) ((LANGID)((((WORD)(sub)) << 10) | (WORD)(primary)))
#define PRIMARYLANGID(lang) ((WORD)(lang)&0x3FF)
#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define LANG_JAPANESE 0x11
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_ENGLISH_US 0x01
// The language of the texts the system itself shows in the program's
// windows (the buttons of message boxes, the file dialogs): Japanese for
// LANG_JAPANESE, English for any other; LANG_NEUTRAL (0) returns to the
// one the locale gives.  Returns the language set.
LANGID WINAPI SetThreadUILanguage(LANGID lang);
// The language set, or the locale's (LANG_JAPANESE or LANG_ENGLISH).
LANGID WINAPI GetThreadUILanguage(void);

// ---------------------------------------------------------------- modules
// The executable's absolute path (from /proc/self/exe), cut to size - 1
// bytes and terminated; returns the bytes copied without the terminator, 0
// on failure.  The module handle is not looked at.
int WINAPI GetModuleFileName(HINSTANCE module, LPSTR buffer, int size);
// Procedure instances are the procedures themselves.
FARPROC WINAPI MakeProcInstance(FARPROC proc, HINSTANCE instance);
void WINAPI FreeProcInstance(FARPROC proc);

// ---------------------------------------------------------------- memory
// Handles are opaque numbers, never pointers, and never reused, so a freed
// or foreign handle is recognised and refused.  A block's address changes
// only when GlobalReAlloc moves it, which it does to a locked block only
// when asked to with GMEM_MOVEABLE.  A moveable block of 0 bytes is
// allocated discarded: it has no address until resized.  GlobalLock
// counts locks; GlobalUnlock returns TRUE while the block is still locked
// and FALSE once the count reaches 0 (or for a block that was not locked).
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_NOT_BANKED 0x1000
#define GMEM_LOWER GMEM_NOT_BANKED
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GMEM_NOTIFY 0x4000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
// GlobalFlags: the lock count in the low byte, plus these.
#define GMEM_DISCARDED 0x4000
#define GMEM_LOCKCOUNT 0x00FF
#define GMEM_INVALID_HANDLE 0x8000

HGLOBAL WINAPI GlobalAlloc(UINT flags, DWORD bytes);
// Resizes (0 bytes is refused) or, with GMEM_MODIFY, changes the flags only.
// A locked block is only resized in place (shrinking) unless flags hold
// GMEM_MOVEABLE.  Returns the handle or NULL; on NULL the block is unchanged.
HGLOBAL WINAPI GlobalReAlloc(HGLOBAL mem, DWORD bytes, UINT flags);
LPVOID WINAPI GlobalLock(HGLOBAL mem);
BOOL WINAPI GlobalUnlock(HGLOBAL mem);
// NULL on success, the handle itself when it is not a live global block.
HGLOBAL WINAPI GlobalFree(HGLOBAL mem);
DWORD WINAPI GlobalSize(HGLOBAL mem);          // 0 for a bad handle
UINT WINAPI GlobalFlags(HGLOBAL mem);          // GMEM_INVALID_HANDLE for a bad one
HGLOBAL WINAPI GlobalHandle(LPCVOID pointer);  // the block that starts there

#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_NOCOMPACT 0x0010
#define LMEM_NODISCARD 0x0020
#define LMEM_ZEROINIT 0x0040
#define LMEM_MODIFY 0x0080
#define LMEM_DISCARDABLE 0x0F00
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define NONZEROLHND LMEM_MOVEABLE
#define NONZEROLPTR LMEM_FIXED
#define LMEM_DISCARDED 0x4000
#define LMEM_LOCKCOUNT 0x00FF
#define LMEM_INVALID_HANDLE 0x8000

// The local heap: the same rules as the global one, its own handles.
HLOCAL WINAPI LocalAlloc(UINT flags, UINT bytes);
HLOCAL WINAPI LocalReAlloc(HLOCAL mem, UINT bytes, UINT flags);
LPVOID WINAPI LocalLock(HLOCAL mem);
BOOL WINAPI LocalUnlock(HLOCAL mem);
HLOCAL WINAPI LocalFree(HLOCAL mem);
UINT WINAPI LocalSize(HLOCAL mem);
UINT WINAPI LocalFlags(HLOCAL mem);

// ---------------------------------------------------------------- profile (INI) files
// Usual INI semantics: "[section]" lines and "key=value" lines, names matched
// without regard to (ASCII) case, blanks around names and values ignored,
// lines starting with ";" kept as comments.  A file name without "/" lives
// in $XDG_CONFIG_HOME/keldap/ (default ~/.config/keldap/), which is created
// when first written; a name with "/" is used as given.
//
// GetPrivateProfileString copies the value, or `def` (NULL: "") when the
// file, section or key is missing, cut to size - 1 bytes, and returns the
// bytes copied without the terminator.  A value in matching quotes loses
// them.  NULL key: the section's keys, NULL section: the section names, each
// terminated, the list ended by a second 0 (cut to size - 2 bytes).
int WINAPI GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer, int size, LPCSTR file);
// The value's leading decimal number (an optional sign, then digits; no digit
// gives 0), or `def` when the key is missing.
UINT WINAPI GetPrivateProfileInt(LPCSTR section, LPCSTR key, int def, LPCSTR file);
// Sets the key (creating file, section and key as needed); NULL value deletes
// the key, NULL key deletes the section.  The file is rewritten whole
// through a temporary file and rename, so readers see the old or the new
// file, never half of one.  Returns FALSE, and changes nothing, when the
// file cannot be written (a read-only folder, a full disk), when an existing
// file cannot be read (it would lose its other keys), or when a name or
// value would change the file's structure (a line break in any of them, "]"
// in the section, "=", "[" or ";" in the key).
BOOL WINAPI WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);

// ---------------------------------------------------------------- plain file I/O
// HFILE is a file descriptor the stand-in opened; others are refused.
// Only regular files open (a directory, device or pipe fails).  Writes obey
// the disk-full fault of the test interface and report a full disk as a
// short count first, HFILE_ERROR after.
#define HFILE_ERROR ((HFILE)-1)
#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_COMPAT 0x0000
#define OF_SHARE_EXCLUSIVE 0x0010
#define OF_SHARE_DENY_WRITE 0x0020
#define OF_SHARE_DENY_READ 0x0030
#define OF_SHARE_DENY_NONE 0x0040
#define OF_PARSE 0x0100
#define OF_DELETE 0x0200
#define OF_VERIFY 0x0400
#define OF_CANCEL 0x0800
#define OF_CREATE 0x1000
#define OF_PROMPT 0x2000
#define OF_EXIST 0x4000
#define OF_REOPEN 0x8000

// Opens an existing file; the OF_SHARE_* bits are accepted and not enforced
// (Linux has no mandatory sharing locks).
HFILE WINAPI _lopen(LPCSTR path, int mode);
// Creates or truncates, for reading and writing; attribute 1 (read-only)
// makes the new file read-only.
HFILE WINAPI _lcreat(LPCSTR path, int attribute);
// Count of bytes read (0 at the end) or (UINT)HFILE_ERROR.
UINT WINAPI _lread(HFILE file, LPVOID buffer, UINT count);
UINT WINAPI _lwrite(HFILE file, LPCSTR buffer, UINT count);
LONG WINAPI _hread(HFILE file, LPVOID buffer, LONG count);
LONG WINAPI _hwrite(HFILE file, LPCSTR buffer, LONG count);
// New position, or HFILE_ERROR.  origin is SEEK_SET, SEEK_CUR or SEEK_END.
LONG WINAPI _llseek(HFILE file, LONG offset, int origin);
// 0, or HFILE_ERROR for a handle the stand-in did not open.
HFILE WINAPI _lclose(HFILE file);

// ---------------------------------------------------------------- disk space
// The file system that holds `path` (statvfs of its nearest existing
// folder; NULL or "" is the current folder).  The cluster is the file
// system's block size, given as 512-byte sectors where it divides evenly.
// The counts are capped so that cluster bytes times either count stays
// below 2 GiB minus one cluster: the program multiplies and adds them in 32
// bits.  Returns FALSE (and leaves the outputs alone) when the file system
// cannot be measured.  Any output may be NULL.
BOOL WINAPI GetDiskFreeSpace(LPCSTR path, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
                             LPDWORD totalClusters);
// The same in bytes, uncapped: free to this user, total, free in all.
BOOL WINAPI GetDiskFreeSpaceEx(LPCSTR path, uint64_t *freeToCaller, uint64_t *totalBytes, uint64_t *totalFree);

// ---------------------------------------------------------------- time
// Milliseconds of the stand-in's clock (real or virtual), wrapping at 2^32.
DWORD WINAPI GetTickCount(void);
// Lets time pass without handling any message: about 1 ms of sleep on the
// real clock, 1 ms of virtual time (firing what falls due) on the virtual
// one, so a loop that waits on timeGetTime ends in simulation too.
void WINAPI Yield(void);

// ---------------------------------------------------------------- text
// The stand-in's multibyte text is UTF-8: an ASCII byte is never part of a
// longer character.  IsDBCSLeadByte answers TRUE for a byte that starts a
// multibyte UTF-8 character (0xC2..0xF4).  AnsiUpper/AnsiLower change ASCII
// letters only, in place, and return their argument; a "pointer" whose high
// word is 0 is one character, converted and returned the same way.
BOOL WINAPI IsDBCSLeadByte(BYTE byte);
LPSTR WINAPI AnsiUpper(LPSTR text);
LPSTR WINAPI AnsiLower(LPSTR text);

// ---------------------------------------------------------------- programs and help
// WinExec never runs a shell and never passes on any text of the command
// line.  It knows the program's volume-control command lines and starts the
// desktop's volume control (pavucontrol) for them, detached: "sndvol",
// "sndvol32" and "mixer" open its playback tab, "sndvol32 /r" and the
// control-panel line ("rundll32.exe shell32.dll,Control_RunDLL mmsys.cpl,,1")
// its recording tab.  Returns 33 when started; 2 (file not found) for any
// other line or when pavucontrol is not installed.  The show flag is unused.
UINT WINAPI WinExec(LPCSTR commandLine, UINT show);

#define HELP_CONTEXT 0x0001
#define HELP_QUIT 0x0002
#define HELP_INDEX 0x0003
#define HELP_CONTENTS 0x0003
#define HELP_HELPONHELP 0x0004
#define HELP_SETINDEX 0x0005
#define HELP_SETCONTENTS 0x0005
#define HELP_CONTEXTPOPUP 0x0008
#define HELP_FORCEFILE 0x0009
#define HELP_KEY 0x0101
#define HELP_COMMAND 0x0102
#define HELP_PARTIALKEY 0x0105
// Opens KELDAP's own help document with the desktop's viewer (xdg-open,
// detached, no shell).  The file name given is not used: the document is
// always the one shipped with the program (share/doc/keldap/help/ beside
// the installed program, or the folder the environment's KELDAP_HELP_DIR
// names), so no outside text can choose what is opened.  A Japanese locale
// prefers index.ja.html.  HELP_QUIT does nothing.  TRUE when the viewer
// started.
BOOL WINAPI WinHelp(HWND window, LPCSTR helpFile, UINT command, DWORD_PTR data);
