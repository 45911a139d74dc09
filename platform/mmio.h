// Buffered multimedia file I/O: RIFF files read and written chunk by chunk.
//
// Contract:
// - UI thread only.  A bad or closed HMMIO gives the failure value, never a
//   crash.
// - Reading with MMIO_ALLOCBUF goes through an I/O buffer (cchBuffer of the
//   MMIOINFO when given and non-zero, else MMIO_DEFAULTBUFFER bytes); without
//   it every read goes to the file.  Writes are never buffered: when
//   mmioWrite returns, the bytes are in the file (the kernel's cache), so a
//   recording cut off by a crash keeps what was written.
// - mmioRead returns the bytes read, 0 at the end, -1 on an error.
//   mmioWrite returns the bytes written or -1.  A full disk (a real ENOSPC or
//   the disk-full fault of test_kernel.h) gives first a short count with what
//   still fitted, then -1.  Overwriting bytes the file already holds (the
//   header sizes written by mmioAscend) never counts as filling the disk.
// - mmioSeek returns the new position or -1.
// - Chunks: mmioCreateChunk writes the chunk header at the current position
//   with the cksize it is given (the form type after it for RIFF and LIST)
//   and marks the record MMIO_DIRTY.  mmioAscend out of such a chunk takes
//   the current position as the chunk's end, writes the true size into the
//   header and a zero pad byte after odd-sized data, and leaves the position
//   after the chunk; out of a chunk found by mmioDescend it only moves past
//   the chunk (and its pad byte).
// - mmioDescend without flags reads the chunk header at the current
//   position.  With MMIO_FINDCHUNK (ckid), MMIO_FINDRIFF or MMIO_FINDLIST
//   (fccType; 0 matches any form type) it searches forward from the current
//   position, chunk by chunk, up to the end of the parent's data when a
//   parent is given, else to the end of the file, and returns
//   MMIOERR_CHUNKNOTFOUND when nothing matches.  Afterwards the position is
//   at the chunk's data, past the form type for RIFF and LIST; dwDataOffset
//   is the offset of the data (of the form type for RIFF and LIST).  When
//   nothing is found the position is where the search began.
// - Durability: mmioFlush(h, 0) on a file opened for writing makes what was
//   written durable (fsync) before it returns; mmioClose alone does not wait
//   for the disk.  A program that finished a file it must not lose calls
//   mmioFlush before mmioClose.
#pragma once

#include <cstdio>  // SEEK_SET, SEEK_CUR, SEEK_END

#include "types.h"

typedef DWORD FOURCC;
typedef UINT MMRESULT;
typedef char *HPSTR;

#ifndef mmioFOURCC
#define mmioFOURCC(c0, c1, c2, c3) \
    ((FOURCC)(BYTE)(c0) | ((FOURCC)(BYTE)(c1) << 8) | ((FOURCC)(BYTE)(c2) << 16) | ((FOURCC)(BYTE)(c3) << 24))
#endif
#ifndef MAKEFOURCC
#define MAKEFOURCC(c0, c1, c2, c3) mmioFOURCC(c0, c1, c2, c3)
#endif

#define FOURCC_RIFF mmioFOURCC('R', 'I', 'F', 'F')
#define FOURCC_LIST mmioFOURCC('L', 'I', 'S', 'T')
#define FOURCC_DOS mmioFOURCC('D', 'O', 'S', ' ')
#define FOURCC_MEM mmioFOURCC('M', 'E', 'M', ' ')

// Error codes (success is 0, MMSYSERR_NOERROR).
#define MMIOERR_BASE 256
#define MMIOERR_FILENOTFOUND (MMIOERR_BASE + 1)
#define MMIOERR_OUTOFMEMORY (MMIOERR_BASE + 2)
#define MMIOERR_CANNOTOPEN (MMIOERR_BASE + 3)
#define MMIOERR_CANNOTCLOSE (MMIOERR_BASE + 4)
#define MMIOERR_CANNOTREAD (MMIOERR_BASE + 5)
#define MMIOERR_CANNOTWRITE (MMIOERR_BASE + 6)
#define MMIOERR_CANNOTSEEK (MMIOERR_BASE + 7)
#define MMIOERR_CANNOTEXPAND (MMIOERR_BASE + 8)
#define MMIOERR_CHUNKNOTFOUND (MMIOERR_BASE + 9)
#define MMIOERR_UNBUFFERED (MMIOERR_BASE + 10)
#define MMIOERR_PATHNOTFOUND (MMIOERR_BASE + 11)
#define MMIOERR_ACCESSDENIED (MMIOERR_BASE + 12)
#define MMIOERR_SHARINGVIOLATION (MMIOERR_BASE + 13)
#define MMIOERR_NETWORKERROR (MMIOERR_BASE + 14)
#define MMIOERR_TOOMANYOPENFILES (MMIOERR_BASE + 15)
#define MMIOERR_INVALIDFILE (MMIOERR_BASE + 16)

// mmioOpen flags.
#define MMIO_RWMODE 0x00000003
#define MMIO_SHAREMODE 0x00000070
#define MMIO_READ 0x00000000
#define MMIO_WRITE 0x00000001
#define MMIO_READWRITE 0x00000002
#define MMIO_COMPAT 0x00000000
#define MMIO_EXCLUSIVE 0x00000010
#define MMIO_DENYWRITE 0x00000020
#define MMIO_DENYREAD 0x00000030
#define MMIO_DENYNONE 0x00000040
#define MMIO_CREATE 0x00001000
#define MMIO_PARSE 0x00000100
#define MMIO_DELETE 0x00000200
#define MMIO_EXIST 0x00004000
#define MMIO_ALLOCBUF 0x00010000
#define MMIO_GETTEMP 0x00020000
#define MMIO_DIRTY 0x10000000

// Flags of the other calls.
#define MMIO_FHOPEN 0x0010     // mmioClose: leave the file descriptor open
#define MMIO_EMPTYBUF 0x0010   // mmioFlush: also drop the read buffer
#define MMIO_TOUPPER 0x0010    // mmioStringToFOURCC
#define MMIO_FINDCHUNK 0x0010  // mmioDescend
#define MMIO_FINDRIFF 0x0020
#define MMIO_FINDLIST 0x0040
#define MMIO_CREATERIFF 0x0020  // mmioCreateChunk
#define MMIO_CREATELIST 0x0040

#define MMIO_DEFAULTBUFFER 8192

typedef LRESULT(CALLBACK *LPMMIOPROC)(LPSTR info, UINT message, LPARAM param1, LPARAM param2);

// Open options and, on failure, the error (wErrorRet).  The stand-in reads
// cchBuffer and pchBuffer (a caller's buffer used as the read buffer) and,
// with no file name and fccIOProc FOURCC_DOS, adwInfo[0] as an open file
// descriptor; any other fccIOProc or a pIOProc is refused.
typedef struct _MMIOINFO {
    DWORD dwFlags;
    FOURCC fccIOProc;
    LPMMIOPROC pIOProc;
    UINT wErrorRet;
    HTASK htask;
    LONG cchBuffer;
    HPSTR pchBuffer;
    HPSTR pchNext;
    HPSTR pchEndRead;
    HPSTR pchEndWrite;
    LONG lBufOffset;
    LONG lDiskOffset;
    DWORD adwInfo[3];
    DWORD dwReserved1;
    DWORD dwReserved2;
    HMMIO hmmio;
} MMIOINFO, *PMMIOINFO, *LPMMIOINFO;
typedef const MMIOINFO *LPCMMIOINFO;

// One chunk: id, data size, form type (RIFF and LIST), file offset of the
// data, MMIO_DIRTY while a created chunk's size is still provisional.
typedef struct _MMCKINFO {
    FOURCC ckid;
    DWORD cksize;
    FOURCC fccType;
    DWORD dwDataOffset;
    DWORD dwFlags;
} MMCKINFO, *PMMCKINFO, *LPMMCKINFO;
typedef const MMCKINFO *LPCMMCKINFO;

// MMIO_READ, MMIO_WRITE or MMIO_READWRITE, with MMIO_CREATE (create or
// truncate), MMIO_ALLOCBUF (buffered reads), sharing bits (accepted, not
// enforced).  MMIO_EXIST and MMIO_DELETE answer (HMMIO)1 for success and
// open nothing.  Only regular files open.  NULL on failure, with the error
// in info->wErrorRet when info is given.
HMMIO WINAPI mmioOpen(LPCSTR fileName, LPMMIOINFO info, DWORD flags);
MMRESULT WINAPI mmioClose(HMMIO mmio, UINT flags);
LONG WINAPI mmioRead(HMMIO mmio, HPSTR buffer, LONG count);
LONG WINAPI mmioWrite(HMMIO mmio, const char *buffer, LONG count);
// The new position, as an unsigned 32-bit value in a LONG (files up to 4 GiB - 2;
// SEEK_SET takes the offset as unsigned); -1 for an error or a position beyond.
LONG WINAPI mmioSeek(HMMIO mmio, LONG offset, int origin);
MMRESULT WINAPI mmioFlush(HMMIO mmio, UINT flags);
MMRESULT WINAPI mmioDescend(HMMIO mmio, LPMMCKINFO chunk, const MMCKINFO *parent, UINT flags);
MMRESULT WINAPI mmioAscend(HMMIO mmio, LPMMCKINFO chunk, UINT flags);
MMRESULT WINAPI mmioCreateChunk(HMMIO mmio, LPMMCKINFO chunk, UINT flags);
// Shared views, an addition of this stand-in for recorders that must not lose
// what they hold in memory when the process dies.  mmioMapView reserves the
// disk blocks of the file bytes [offset, offset + bytes) of a file open for
// writing (the file grows when shorter; new bytes read as zeros) and maps them
// into memory, shared with the file: whatever is stored in the view is in the
// file (the kernel's cache) at once, without a write call.  nullptr when the
// disk lacks the room (the injected full disk counts), the file cannot be
// mapped, or an argument is bad; nothing is reserved then.
//   mmioCommitView counts the first `bytes` of a view starting at the current
//   position as written: the position moves past them, as after mmioWrite.
//   -1 when `data` is not the current position inside a view.
//   mmioUnmapView ends the view holding `data`; mmioClose ends every view and
//   cuts the file back to what was written or counted (the reservation
//   beyond it is given back).  A process that dies leaves the reserved length.
HPSTR mmioMapView(HMMIO mmio, LONG offset, LONG bytes);
LONG mmioCommitView(HMMIO mmio, const char *data, LONG bytes);
void mmioUnmapView(HMMIO mmio, const char *data);

// A file deleted while it is open, another addition of this stand-in: its
// data stays reachable through the open handle until the close.
//   mmioUnlinked: TRUE when the open file no longer has any name (its link
//   count is 0); FALSE while it has one, and for a bad handle.
//   mmioSaveCopy writes the file's bytes [0, current position) to a new file
//   beside `path`: the first free name of "stem-1.ext", "stem-2.ext", ...
//   (never replacing one), synced, its name put in `savedAs`.  The room a
//   reservation holds beyond what was written is given back first when no
//   view of the file is left (on a small disk the copy needs it).  0 on
//   success; an MMIOERR value when nothing could be saved (the folder is gone too, the
//   disk is full: a partly written copy is removed).
BOOL mmioUnlinked(HMMIO mmio);
MMRESULT mmioSaveCopy(HMMIO mmio, LPCSTR path, char *savedAs, UINT size);

// The first four characters, padded with blanks; MMIO_TOUPPER upper-cases
// ASCII letters.
FOURCC WINAPI mmioStringToFOURCC(LPCSTR text, UINT flags);
