// Format-tag names of the compression manager.
//
// acmFormatTagDetails with ACM_FORMATTAGDETAILSF_FORMATTAG names a tag with
// the codec library's long name of its decoder (cut to fit szFormatTag);
// a tag with no decoder answers ACMERR_NOTPOSSIBLE.  The program reaches it
// through LoadLibrary("MSACM.DLL") and ordinal 30.
#pragma once

#include "types.h"
#include "mmsystem.h"

DECLARE_HANDLE(HACMDRIVER);
DECLARE_HANDLE(HACMDRIVERID);

#define ACMERR_BASE 512
#define ACMERR_NOTPOSSIBLE (ACMERR_BASE + 0)
#define ACMERR_BUSY (ACMERR_BASE + 1)
#define ACMERR_UNPREPARED (ACMERR_BASE + 2)
#define ACMERR_CANCELED (ACMERR_BASE + 3)

#define ACMFORMATTAGDETAILS_FORMATTAG_CHARS 48

#define ACM_FORMATTAGDETAILSF_INDEX 0x00000000L
#define ACM_FORMATTAGDETAILSF_FORMATTAG 0x00000001L
#define ACM_FORMATTAGDETAILSF_LARGESTSIZE 0x00000002L
#define ACM_FORMATTAGDETAILSF_QUERYMASK 0x0000000FL

#define ACMDRIVERDETAILS_SUPPORTF_CODEC 0x00000001L

typedef struct tACMFORMATTAGDETAILS {
    DWORD cbStruct;
    DWORD dwFormatTagIndex;
    DWORD dwFormatTag;
    DWORD cbFormatSize;  // bytes of the largest format record of the tag
    DWORD fdwSupport;
    DWORD cStandardFormats;
    CHAR szFormatTag[ACMFORMATTAGDETAILS_FORMATTAG_CHARS];
} ACMFORMATTAGDETAILS, *PACMFORMATTAGDETAILS, *LPACMFORMATTAGDETAILS;
static_assert(sizeof(ACMFORMATTAGDETAILS) == 72, "ACMFORMATTAGDETAILS is 72 bytes");

MMRESULT WINAPI acmFormatTagDetails(HACMDRIVER had, LPACMFORMATTAGDETAILS paftd, DWORD fdwDetails);
typedef MMRESULT(WINAPI *ACMFORMATTAGDETAILSPROC)(HACMDRIVER, LPACMFORMATTAGDETAILS, DWORD);
