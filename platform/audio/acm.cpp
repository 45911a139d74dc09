// Format-tag names of the compression manager, from the codec library.
#include <cstdio>
#include <cstring>

#include "mapper.h"
#include "platform/msacm.h"

MMRESULT WINAPI acmFormatTagDetails(HACMDRIVER had, LPACMFORMATTAGDETAILS d, DWORD fdwDetails) {
    if (had) return MMSYSERR_INVALHANDLE;
    if (!d || d->cbStruct < sizeof(ACMFORMATTAGDETAILS)) return MMSYSERR_INVALPARAM;
    if ((fdwDetails & ACM_FORMATTAGDETAILSF_QUERYMASK) != ACM_FORMATTAGDETAILSF_FORMATTAG) return MMSYSERR_NOTSUPPORTED;
    if (d->dwFormatTag > 0xFFFF) return ACMERR_NOTPOSSIBLE;
    const char *name = plat::audio::MapperDecoderName((WORD)d->dwFormatTag);
    if (!name) return ACMERR_NOTPOSSIBLE;
    d->dwFormatTagIndex = 0;
    d->cbFormatSize = sizeof(WAVEFORMATEX);
    d->fdwSupport = ACMDRIVERDETAILS_SUPPORTF_CODEC;
    d->cStandardFormats = 0;
    // Cut to fit, never in the middle of a UTF-8 sequence.
    size_t n = strlen(name), max = sizeof d->szFormatTag - 1;
    if (n > max) {
        n = max;
        while (n > 0 && ((unsigned char)name[n] & 0xC0) == 0x80) n--;
    }
    memcpy(d->szFormatTag, name, n);
    d->szFormatTag[n] = 0;
    return MMSYSERR_NOERROR;
}
