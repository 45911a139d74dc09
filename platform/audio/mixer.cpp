// Mixer 0: one destination (speakers) with one source line, the wave output,
// whose only control is a peak meter of what the newest open output device
// has made heard in the last 50 ms.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "backend.h"

namespace plat::audio {
namespace {

// Every successful open hands out this same value, so the handle carries no state of its own; only
// g_opens tells an open mixer from a closed one.
constexpr uintptr_t kMixerHandle = 0x4D00;
constexpr DWORD kSpeakersLine = 0;          // destination 0
constexpr DWORD kWaveOutLine = 0x00010000;  // source 0 of destination 0
constexpr DWORD kPeakControl = 1;
constexpr uint64_t kMeterMs = 50;
// Opens not yet closed: after two opens the handle stays good until the second close.
int g_opens = 0;

// Once the count is back at 0 the handle is refused until the next open. mixerClose checks this
// before it decrements, so a surplus close cannot take the count below 0.
bool Valid(HMIXER h) { return (uintptr_t)h == kMixerHandle && g_opens > 0; }

void FillLine(MIXERLINE &l, bool source) {
    // The caller's size must survive the clearing below. Everything else in the record is wiped,
    // so callers test their query fields before they come here.
    DWORD cb = l.cbStruct;
    memset(&l, 0, sizeof l);
    l.cbStruct = cb;
    l.dwDestination = 0;
    l.cChannels = 2;
    l.fdwLine = MIXERLINE_LINEF_ACTIVE;
    if (source) {
        l.dwSource = 0;
        l.dwLineID = kWaveOutLine;
        l.fdwLine |= MIXERLINE_LINEF_SOURCE;
        l.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
        l.cControls = 1;
        snprintf(l.szShortName, sizeof l.szShortName, "Wave");
        snprintf(l.szName, sizeof l.szName, "Wave output");
        l.Target.dwType = MIXERLINE_TARGETTYPE_WAVEOUT;
    } else {
        l.dwLineID = kSpeakersLine;
        l.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
        l.cConnections = 1;
        snprintf(l.szShortName, sizeof l.szShortName, "Speakers");
        snprintf(l.szName, sizeof l.szName, "Speakers");
    }
    l.Target.vDriverVersion = 0x0100;
    snprintf(l.Target.szPname, sizeof l.Target.szPname, "Wave output mixer");
}

void FillPeakControl(MIXERCONTROL &c) {
    memset(&c, 0, sizeof c);
    c.cbStruct = sizeof c;
    c.dwControlID = kPeakControl;
    c.dwControlType = MIXERCONTROL_CONTROLTYPE_PEAKMETER;
    snprintf(c.szShortName, sizeof c.szShortName, "Peak");
    snprintf(c.szName, sizeof c.szName, "Wave output peak");
    c.Bounds.s1.lMinimum = -32768;
    c.Bounds.s1.lMaximum = 32767;
}

// Per channel, the sample of the largest magnitude heard in the last 50 ms.
void ReadPeaks(LONG peak[2]) {
    // Silence is the answer when there is no device or no block falls in the window.
    peak[0] = peak[1] = 0;
    WaveDevice *dev = MeterDevice();
    if (!dev) return;
    // Position, block list and pulled count are read under one lock so that they describe the same
    // moment.
    dev->be->lock();
    uint64_t heard = dev->be->position(dev);
    // The window in bytes, the unit of the positions: at 176400 bytes per second it is 50 * 176400
    // / 1000 = 8820. Multiplying first keeps the fraction of a second from being rounded away.
    uint64_t window = kMeterMs * PcmByteRate(dev->pcm) / 1000;
    // The values are unsigned, so early in a play the subtraction would wrap; the window then
    // starts at 0.
    uint64_t from = heard > window ? heard - window : 0;
    for (size_t i = 0; i < dev->peaks.size(); i++) {
        const PeakBlock &b = dev->peaks[i];
        // A block records only its start. It ends where the next one begins, and the newest ends
        // at what has been pulled so far, so the list has to stay in stream order.
        uint64_t end = i + 1 < dev->peaks.size() ? dev->peaks[i + 1].start : dev->pulled;
        // Skips blocks not yet heard and blocks wholly before the window. With heard at 20000 and
        // from at 11180, a block over 8000..12000 counts with its whole peak, while one ending at
        // 11180 or starting at 20000 does not.
        if (b.start >= heard || end <= from) continue;
        // Magnitudes are compared but the signed sample is kept; on a tie the earlier block's
        // sample stays.
        for (int c = 0; c < 2; c++)
            if (std::abs(b.peak[c]) > std::abs(peak[c])) peak[c] = b.peak[c];
    }
    dev->be->unlock();
}

}  // namespace
}  // namespace plat::audio

using namespace plat::audio;

UINT WINAPI mixerGetNumDevs(void) { return 1; }

MMRESULT WINAPI mixerOpen(HMIXER *phmx, UINT uMxId, DWORD_PTR, DWORD_PTR, DWORD fdwOpen) {
    if (!phmx) return MMSYSERR_INVALPARAM;
    // No notifications are sent from here, so an open that asks for a callback is refused rather
    // than left waiting.
    if ((fdwOpen & CALLBACK_TYPEMASK) != CALLBACK_NULL) return MMSYSERR_INVALFLAG;
    if (uMxId != 0) return MMSYSERR_BADDEVICEID;
    g_opens++;
    *phmx = reinterpret_cast<HMIXER>(kMixerHandle);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mixerClose(HMIXER hmx) {
    if (!Valid(hmx)) return MMSYSERR_INVALHANDLE;
    g_opens--;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mixerGetLineInfo(HMIXER hmx, LPMIXERLINE pmxl, DWORD fdwInfo) {
    if (!Valid(hmx)) return MMSYSERR_INVALHANDLE;
    if (!pmxl || pmxl->cbStruct < sizeof(MIXERLINE)) return MMSYSERR_INVALPARAM;
    switch (fdwInfo & MIXER_GETLINEINFOF_QUERYMASK) {
    case MIXER_GETLINEINFOF_DESTINATION:
        if (pmxl->dwDestination != 0) return MMSYSERR_INVALPARAM;
        FillLine(*pmxl, false);
        return MMSYSERR_NOERROR;
    case MIXER_GETLINEINFOF_SOURCE:
        if (pmxl->dwDestination != 0 || pmxl->dwSource != 0) return MMSYSERR_INVALPARAM;
        FillLine(*pmxl, true);
        return MMSYSERR_NOERROR;
    case MIXER_GETLINEINFOF_LINEID:
        if (pmxl->dwLineID == kSpeakersLine) FillLine(*pmxl, false);
        else if (pmxl->dwLineID == kWaveOutLine) FillLine(*pmxl, true);
        else return MIXERR_INVALLINE;
        return MMSYSERR_NOERROR;
    case MIXER_GETLINEINFOF_COMPONENTTYPE:
        if (pmxl->dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT) FillLine(*pmxl, true);
        else if (pmxl->dwComponentType == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS) FillLine(*pmxl, false);
        else return MIXERR_INVALLINE;
        return MMSYSERR_NOERROR;
    default: return MMSYSERR_INVALFLAG;
    }
}

MMRESULT WINAPI mixerGetLineControls(HMIXER hmx, LPMIXERLINECONTROLS pmxlc, DWORD fdwControls) {
    if (!Valid(hmx)) return MMSYSERR_INVALHANDLE;
    if (!pmxlc || pmxlc->cbStruct < 24) return MMSYSERR_INVALPARAM;
    // Exactly one control is written, so room for one is enough whatever larger count the caller
    // gives.
    if (pmxlc->cControls < 1 || pmxlc->cbmxctrl < sizeof(MIXERCONTROL) || !pmxlc->pamxctrl) return MMSYSERR_INVALPARAM;
    switch (fdwControls & MIXER_GETLINECONTROLSF_QUERYMASK) {
    case MIXER_GETLINECONTROLSF_ALL:
        if (pmxlc->dwLineID == kSpeakersLine) return MMSYSERR_INVALPARAM;  // it has no controls
        if (pmxlc->dwLineID != kWaveOutLine) return MIXERR_INVALLINE;
        break;
    case MIXER_GETLINECONTROLSF_ONEBYID:
        if (pmxlc->dwControlID != kPeakControl) return MIXERR_INVALCONTROL;
        // This query names only the control, so the line that owns it is reported back.
        pmxlc->dwLineID = kWaveOutLine;
        break;
    case MIXER_GETLINECONTROLSF_ONEBYTYPE:
        // An unknown line and a known line without such a control get different errors, so the
        // line is tested first.
        if (pmxlc->dwLineID != kWaveOutLine && pmxlc->dwLineID != kSpeakersLine) return MIXERR_INVALLINE;
        if (pmxlc->dwLineID != kWaveOutLine || pmxlc->dwControlType != MIXERCONTROL_CONTROLTYPE_PEAKMETER)
            return MIXERR_INVALCONTROL;
        break;
    default: return MMSYSERR_INVALFLAG;
    }
    FillPeakControl(*pmxlc->pamxctrl);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mixerGetControlDetails(HMIXER hmx, LPMIXERCONTROLDETAILS pmxcd, DWORD fdwDetails) {
    if (!Valid(hmx)) return MMSYSERR_INVALHANDLE;
    if (!pmxcd || pmxcd->cbStruct < 24 || !pmxcd->paDetails) return MMSYSERR_INVALPARAM;
    if ((fdwDetails & MIXER_GETCONTROLDETAILSF_QUERYMASK) != MIXER_GETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
    if (pmxcd->dwControlID != kPeakControl) return MIXERR_INVALCONTROL;
    // cbDetails is also the distance between the channels' values, so it must hold at least one of
    // them.
    if (pmxcd->cbDetails < sizeof(MIXERCONTROLDETAILS_SIGNED) || pmxcd->cChannels < 1 || pmxcd->cChannels > 2)
        return MMSYSERR_INVALPARAM;
    LONG peak[2];
    ReadPeaks(peak);
    auto *out = static_cast<uint8_t *>(pmxcd->paDetails);
    // Peaks of -900 and 700 give -900; equal magnitudes give the first channel's sample.
    if (pmxcd->cChannels == 1) {
        // One channel asked: the louder of the two.
        LONG v = std::abs(peak[1]) > std::abs(peak[0]) ? peak[1] : peak[0];
        memcpy(out, &v, sizeof v);
    } else {
        memcpy(out, &peak[0], sizeof(LONG));
        // The second value goes one caller-sized entry further on, not one LONG: with cbDetails at
        // 8 it lands at byte 8 and bytes 4 to 7 are left alone.
        memcpy(out + pmxcd->cbDetails, &peak[1], sizeof(LONG));
    }
    return MMSYSERR_NOERROR;
}
