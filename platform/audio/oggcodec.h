// Vorbis and Opus decoding through the codecs' own libraries (libvorbis, libopus).
//
// Each is one small shared object where FFmpeg's codec libraries bring well over a hundred, so
// an Ogg play costs less memory and starts sooner without them.  They are opened with dlopen on
// first use, like FFmpeg's (ffmpeg_dyn.h); when one is missing the wave mapper decodes that
// codec through FFmpeg instead, as it does when KELDAP_OGG_DECODER=ffmpeg is in the environment
// (for comparing the two).  The mapper reads the Ogg pages itself and hands over packets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat::audio::oggcodec {

struct Stream;

// Whether each library is there (opened on the first call, then remembered) and wanted.
bool HaveVorbis();
bool HaveOpus();

// A Vorbis decoder from the stream's three header packets (identification, comment, setup);
// nullptr when the library refuses them.
Stream *OpenVorbis(const std::vector<uint8_t> (&headers)[3]);
// An Opus decoder from the stream's OpusHead packet (its channel mapping and output gain).
Stream *OpenOpus(const uint8_t *head, size_t n);
void Close(Stream *s);

int Channels(const Stream *s);

// Decodes one packet and appends its frames to out as signed 16-bit interleaved samples of
// Channels(s) channels; returns the frames appended (0 for a packet that does not decode, such
// as a damaged one).  The decoders work in float: a sample is scaled by 32768, rounded to the
// nearest and clipped, the way FFmpeg's resampler converts it.
size_t Decode(Stream *s, const uint8_t *p, size_t n, std::vector<uint8_t> &out);

// Forgets what the decoder carries over from packet to packet, after a jump in the input.
void Restart(Stream *s);

}  // namespace plat::audio::oggcodec
