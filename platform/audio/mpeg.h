// MPEG audio (Layers I, II and III) for the wave mapper, decoded with libmpg123.
//
// The stream is cut into frames and decoded as it arrives, in pieces of any size; junk between
// frames (a damaged frame, a tag) is passed over to the next good header.  The output is signed
// 16-bit interleaved PCM with the record's channel count (1 or 2: a stereo stream is mixed down,
// a mono one doubled) and each frame's own samples, whatever rate it declares.
//
// A Layer III stream that begins with an encoder's tag frame is trimmed by it: the tag frame
// and the encoder's and decoder's delay are not played, nor the encoder's padding at the end.
// The library's own handling of that frame is turned off, so what plays is the same, frame for
// frame, as through the general codec library, which remains the fallback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/mmsystem.h"

namespace plat::audio {

// What an encoder's tag frame says to drop: output frames at the start, and how many to play
// before the padding (-1: no end known).
struct MpegTrim {
    size_t skipFrames = 0;
    int64_t keepFrames = -1;
};

// True for a Layer III frame (f: n bytes from its header) that is a Xing or Info frame carrying
// an encoder's tag ("LAME", or "Lavc"/"Lavf"); *trim then holds what the tag gives.
bool ReadMpegEncoderTag(const uint8_t *f, size_t n, MpegTrim *trim);

// The records whose data is MPEG audio.
bool IsMpegRecord(WORD tag);

struct MpegStream;

// True when MPEG records decode through libmpg123 (MpegOpen would make a stream).
bool HaveMpeg();

// nullptr when libmpg123 cannot be loaded or a handle not made (the caller falls back), or
// when KELDAP_MPG123=0 in the environment asks for the general codec library.
MpegStream *MpegOpen(WORD tag, int outChannels);
void MpegClose(MpegStream *s);
void MpegFeed(MpegStream *s, const uint8_t *data, size_t n, std::vector<uint8_t> &out);
// Decodes what is held back: a stream's first frame, which the library otherwise confirms by
// the next frame's header.  A partial frame stays for the input that follows (MpegResume).
void MpegDrain(MpegStream *s, std::vector<uint8_t> &out);
// The same stream goes on after a drain.
void MpegResume(MpegStream *s);
// Forgets all held-back input; the stream after it is trimmed only if it starts with a tag frame.
void MpegReset(MpegStream *s);

}  // namespace plat::audio
