// The wave mapper: compressed format records decoded to PCM with libavcodec,
// and MPEG audio with libmpg123 (mpeg.h; libavcodec when that cannot be loaded).
//
// A record's tag finds its decoder through the codec library's RIFF tag
// table, except:
//   - 0xFFFE (extensible) goes by its SubFormat GUID (PCM, IEEE float);
//   - 0x674F..0x6751: the data is a whole Ogg file; the mapper reads its
//     pages itself and decodes the packets of its first Vorbis or Opus stream
//     (other streams, such as video, are passed over) with the codec's own
//     library (oggcodec.h), or with libavcodec's decoder where that library
//     is missing or the stream has more channels than the output;
//   - PCM of other sizes than 8 and 16 bits goes to the matching PCM codec.
// MPEG audio is cut into frames by its decoder; other codecs get
// whole blocks (nBlockAlign).  The output is always signed 16-bit
// interleaved PCM with the record's channel count (1 or 2; more are mixed
// down to 2) at the record's nSamplesPerSec, whatever rate the stream
// declares, so a scaled rate changes speed and pitch together.
//
// Not thread-safe per decoder; a decoder belongs to one device and runs
// under that device's back-end lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/mmsystem.h"

namespace plat::audio {

struct Decoder;

// True when the record is PCM a back-end plays directly (8/16 bits, 1-2
// channels); such records never reach the mapper.
bool IsDirectPcm(const WAVEFORMATEX &f);

// 0 when the mapper has a decoder for the record and it opens, else
// WAVERR_BADFORMAT.  extra: the cbSize bytes after the record.
MMRESULT MapperQuery(const WAVEFORMATEX &f, const uint8_t *extra, size_t extraLen);

// The PCM format the mapper produces for the record.
WAVEFORMATEX MapperOutputFormat(const WAVEFORMATEX &f);

std::unique_ptr<Decoder> MapperOpen(const WAVEFORMATEX &f, const uint8_t *extra, size_t extraLen);
void MapperClose(Decoder *d);
// Decodes input, appending PCM to out.  Input a decoder holds back (a
// partial frame, codec delay) comes out on a later feed or the drain.  An Ogg
// stream's packets stop being decoded once `enough` bytes have come out; the
// rest wait for MapperDecodeWaiting, a later feed or the drain.
void MapperFeed(Decoder *d, const uint8_t *data, size_t n, std::vector<uint8_t> &out, size_t enough = SIZE_MAX);
// Decodes packets read already (see MapperFeed) until `enough` bytes have
// come out; false when none waited.
bool MapperDecodeWaiting(Decoder *d, std::vector<uint8_t> &out, size_t enough);
// The input bytes of the packets waiting to be decoded.
uint64_t MapperWaitingInput(const Decoder *d);
// True when the decoder may hold back sound it was given (a partial MPEG
// frame or Ogg page, a codec's delay); false when all the sound it was fed has
// come out (a torn last block of a block codec holds none).
bool MapperHoldsBack(const Decoder *d);
// True for a decoder that tells where the sound of its input lies (an Ogg
// stream, whose pages come out whole): MapperSoundAt then places the end of
// each header, and the decoder is never drained in the middle of a play.
bool MapperPlacesSound(const Decoder *d);
// The output bytes, counted since the last reset, up to the end of the sound
// of the first `input` bytes fed: exact at a page's end, in proportion inside
// it.  False while that input lies in a page not yet whole.  Asked for input
// offsets that never go down.
bool MapperSoundAt(Decoder *d, uint64_t input, uint64_t *output);
// Produces everything held back.  After it, MapperResume or MapperReset before more input.
void MapperDrain(Decoder *d, std::vector<uint8_t> &out);
// After a drain, when the same stream goes on: input that could not be decoded
// yet (an Ogg page not yet whole) is kept for what follows.
void MapperResume(Decoder *d);
// Forgets all held-back input (after a drain or a device reset).
void MapperReset(Decoder *d);

// The codec library's long name of the decoder for a tag, or nullptr.
const char *MapperDecoderName(WORD tag);

}  // namespace plat::audio

// unique_ptr<Decoder> needs a complete deleter type.
template <>
struct std::default_delete<plat::audio::Decoder> {
    void operator()(plat::audio::Decoder *d) const { plat::audio::MapperClose(d); }
};
