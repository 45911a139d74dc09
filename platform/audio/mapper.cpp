// The wave mapper on libavcodec, on libmpg123 for MPEG audio and on libvorbis and libopus
// for Ogg (see mapper.h).
#include "mapper.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "mpeg.h"
#include "ogg.h"
#include "oggcodec.h"

#include "ffmpeg_dyn.h"

namespace plat::audio {
namespace {

// Extensible records name their sample type by a GUID whose first DWORD is
// the plain tag and whose rest is this fixed tail.
const uint8_t kGuidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool IsOggTag(WORD tag) { return tag >= WAVE_FORMAT_OGG_VORBIS_MODE_1 && tag <= WAVE_FORMAT_OGG_VORBIS_MODE_3; }

AVCodecID PcmCodec(WORD bits) {
    switch (bits) {
    case 8: return AV_CODEC_ID_PCM_U8;
    case 16: return AV_CODEC_ID_PCM_S16LE;
    case 24: return AV_CODEC_ID_PCM_S24LE;
    case 32: return AV_CODEC_ID_PCM_S32LE;
    default: return AV_CODEC_ID_NONE;
    }
}

AVCodecID FloatCodec(WORD bits) {
    return bits == 32 ? AV_CODEC_ID_PCM_F32LE : bits == 64 ? AV_CODEC_ID_PCM_F64LE : AV_CODEC_ID_NONE;
}

AVCodecID TagCodec(unsigned tag) {
    const AVCodecTag *tables[] = {ffdyn::avformat_get_riff_audio_tags(), nullptr};
    return ffdyn::av_codec_get_id(tables, tag);
}

AVCodecID CodecFor(const WAVEFORMATEX &f, const uint8_t *extra, size_t extraLen) {
    switch (f.wFormatTag) {
    case WAVE_FORMAT_PCM: return PcmCodec(f.wBitsPerSample);
    case WAVE_FORMAT_IEEE_FLOAT: return FloatCodec(f.wBitsPerSample);
    case WAVE_FORMAT_EXTENSIBLE: {
        // Samples (2), channel mask (4), then the SubFormat GUID (16).
        if (extraLen < 22 || memcmp(extra + 10, kGuidTail, sizeof kGuidTail) != 0) return AV_CODEC_ID_NONE;
        uint32_t sub = extra[6] | extra[7] << 8 | extra[8] << 16 | (uint32_t)extra[9] << 24;
        if (sub == WAVE_FORMAT_PCM) return PcmCodec(f.wBitsPerSample);
        if (sub == WAVE_FORMAT_IEEE_FLOAT) return FloatCodec(f.wBitsPerSample);
        return AV_CODEC_ID_NONE;
    }
    default:
        if (IsOggTag(f.wFormatTag)) return AV_CODEC_ID_VORBIS;
        return TagCodec(f.wFormatTag);
    }
}

bool UsesParser(AVCodecID id) { return id == AV_CODEC_ID_MP1 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3; }

}  // namespace

struct Decoder {
    WAVEFORMATEX fmt{};
    MpegStream *mpeg = nullptr;  // MPEG audio on libmpg123; nothing below is used then
    std::vector<uint8_t> extra;
    AVCodecID id = AV_CODEC_ID_NONE;
    const AVCodec *codec = nullptr;
    AVCodecContext *ctx = nullptr;
    AVCodecParserContext *parser = nullptr;
    SwrContext *swr = nullptr;
    int swrFormat = -1, swrRate = 0, swrChannels = 0;
    AVPacket *pkt = nullptr;
    AVFrame *frame = nullptr;
    int outChannels = 2;
    size_t packetBytes = 4096;     // whole blocks per packet, for codecs without a parser
    std::vector<uint8_t> pending;  // input not yet a whole packet
    std::vector<uint8_t> parseIn;  // the parser's padded copy of the input
    // MPEG audio: the encoder's delay (skipFrames) and padding from the tag in
    // the stream's first frame (see ReadEncoderTag), in output frames.
    bool firstFrame = true;
    int64_t keepFrames = -1;  // still to play before the padding; -1: no end known
    bool ogg = false;
    OggReader oggReader;
    AVCodecID oggCodec = AV_CODEC_ID_NONE;  // of the stream being read: Vorbis or Opus
    std::vector<uint8_t> oggHeaders[3];
    oggcodec::Stream *oggDecoder = nullptr;  // the codec's own library; else FFmpeg's decoder in ctx
    int oggHeaderCount = 0;
    size_t skipFrames = 0;  // decoded frames still to drop (an Opus stream's pre-skip)
    // Frames the codec has given for the Ogg stream being read, pre-skip
    // included (what its granule positions count); -1 when unknown (after a reset).
    int64_t streamFrames = -1;
    // Where the sound of the input lies: the input offset after each page and
    // the output bytes then; `placed` is the last mark passed over.
    struct Mark {
        uint64_t input, output;
    };
    std::deque<Mark> marks;
    Mark placed{0, 0};
    uint64_t outBytes = 0;  // output since the last reset
    // Packets of whole pages read but not decoded yet, in order, each page's
    // end after its packets: a feed decodes only as much as its caller needs,
    // so the first sound of a play does not wait for a whole page's decoding.
    struct Waiting {
        std::vector<uint8_t> packet;
        bool bos = false;
        bool pageEnd = false;  // else a packet
        uint64_t end = 0;      // the page's end in the input
        bool pageLast = false;
        uint64_t granule = 0;
    };
    std::deque<Waiting> waiting;
    uint64_t waitingBytes = 0;  // of the packets waiting
};

namespace {

// FFmpeg is loaded only for what needs it, so its entry points are called
// only for what it made.
void CloseCodec(Decoder *d) {
    if (d->ctx) ffdyn::avcodec_free_context(&d->ctx);
    if (d->parser) ffdyn::av_parser_close(d->parser);
    d->parser = nullptr;
    if (d->swr) ffdyn::swr_free(&d->swr);
    d->swrFormat = -1;
    oggcodec::Close(d->oggDecoder);
    d->oggDecoder = nullptr;
}

// Loads FFmpeg for an Ogg stream the codec's own library cannot decode, and
// finds its decoder.
bool UseFfmpeg(Decoder *d, AVCodecID id) {
    if (!ffdyn::Load()) return false;
    if (!d->pkt) d->pkt = ffdyn::av_packet_alloc();
    if (!d->frame) d->frame = ffdyn::av_frame_alloc();
    d->codec = d->pkt && d->frame ? ffdyn::avcodec_find_decoder(id) : nullptr;
    return d->codec != nullptr;
}

// Opens the codec with the record's parameters (and, for Ogg, the stream's
// own three header packets as extradata).
bool OpenCodec(Decoder *d, const uint8_t *extradata, size_t extraLen) {
    d->ctx = ffdyn::avcodec_alloc_context3(d->codec);
    if (!d->ctx) return false;
    d->ctx->sample_rate = (int)d->fmt.nSamplesPerSec;
    ffdyn::av_channel_layout_default(&d->ctx->ch_layout, d->fmt.nChannels);
    d->ctx->block_align = d->fmt.nBlockAlign;
    d->ctx->bit_rate = (int64_t)d->fmt.nAvgBytesPerSec * 8;
    d->ctx->bits_per_coded_sample = d->fmt.wBitsPerSample;
    if (extraLen) {
        d->ctx->extradata = (uint8_t *)ffdyn::av_mallocz(extraLen + AV_INPUT_BUFFER_PADDING_SIZE);
        if (!d->ctx->extradata) return false;
        memcpy(d->ctx->extradata, extradata, extraLen);
        d->ctx->extradata_size = (int)extraLen;
    }
    if (ffdyn::avcodec_open2(d->ctx, d->codec, nullptr) < 0) {
        ffdyn::avcodec_free_context(&d->ctx);
        return false;
    }
    if (UsesParser(d->id)) d->parser = ffdyn::av_parser_init(d->id);
    return true;
}

bool ConvertFrame(Decoder *d, std::vector<uint8_t> &out) {
    AVFrame *fr = d->frame;
    if (fr->nb_samples <= 0) return true;
    if (fr->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        int n = fr->ch_layout.nb_channels;
        ffdyn::av_channel_layout_uninit(&fr->ch_layout);
        ffdyn::av_channel_layout_default(&fr->ch_layout, n);
    }
    if (!d->swr || d->swrFormat != fr->format || d->swrRate != fr->sample_rate ||
        d->swrChannels != fr->ch_layout.nb_channels) {
        ffdyn::swr_free(&d->swr);
        AVChannelLayout outLayout;
        ffdyn::av_channel_layout_default(&outLayout, d->outChannels);
        // Same rate on both sides: the samples play at the record's rate, unresampled.
        if (ffdyn::swr_alloc_set_opts2(&d->swr, &outLayout, AV_SAMPLE_FMT_S16, fr->sample_rate, &fr->ch_layout,
                                       (AVSampleFormat)fr->format, fr->sample_rate, 0, nullptr) < 0 ||
            ffdyn::swr_init(d->swr) < 0) {
            ffdyn::swr_free(&d->swr);
            return false;
        }
        d->swrFormat = fr->format;
        d->swrRate = fr->sample_rate;
        d->swrChannels = fr->ch_layout.nb_channels;
    }
    size_t frameBytes = 2 * (size_t)d->outChannels;
    size_t old = out.size();
    out.resize(old + (size_t)fr->nb_samples * frameBytes);
    uint8_t *dst = out.data() + old;
    int n = ffdyn::swr_convert(d->swr, &dst, fr->nb_samples, (const uint8_t **)fr->extended_data, fr->nb_samples);
    size_t frames = (size_t)std::max(n, 0);
    if (d->streamFrames >= 0) d->streamFrames += (int64_t)frames;
    size_t skip = std::min(frames, d->skipFrames);
    d->skipFrames -= skip;
    out.erase(out.begin() + (ptrdiff_t)old, out.begin() + (ptrdiff_t)(old + skip * frameBytes));
    out.resize(old + (frames - skip) * frameBytes);
    return n >= 0;
}

void ReceiveFrames(Decoder *d, std::vector<uint8_t> &out) {
    while (ffdyn::avcodec_receive_frame(d->ctx, d->frame) == 0) {
        ConvertFrame(d, out);
        ffdyn::av_frame_unref(d->frame);
    }
}

// A packet the decoder refuses (a damaged frame) is skipped.
void SendPacket(Decoder *d, const uint8_t *data, size_t n, std::vector<uint8_t> &out) {
    if (!d->ctx) return;
    if (ffdyn::av_new_packet(d->pkt, (int)n) < 0) return;
    memcpy(d->pkt->data, data, n);
    int r = ffdyn::avcodec_send_packet(d->ctx, d->pkt);
    ffdyn::av_packet_unref(d->pkt);
    if (r == AVERROR(EAGAIN)) {
        ReceiveFrames(d, out);
        return;
    }
    ReceiveFrames(d, out);
}

void SendEnd(Decoder *d, std::vector<uint8_t> &out) {
    if (!d->ctx) return;
    ffdyn::avcodec_send_packet(d->ctx, nullptr);
    ReceiveFrames(d, out);
}

// A Layer III stream that begins with an encoder's tag frame (see ReadMpegEncoderTag): the
// frame is not decoded, and the trimming is armed.  Any other first frame plays as it is.
bool ReadEncoderTag(Decoder *d, const uint8_t *f, size_t n) {
    MpegTrim trim;
    if (!ReadMpegEncoderTag(f, n, &trim)) return false;
    d->skipFrames = trim.skipFrames;
    d->keepFrames = trim.keepFrames;
    return true;
}

// Drops the encoder's padding from the PCM appended to out since old (the
// delay before the sound is dropped as frames are converted).
void TrimPadding(Decoder *d, std::vector<uint8_t> &out, size_t old) {
    size_t frameBytes = 2 * (size_t)d->outChannels;
    size_t frames = (out.size() - old) / frameBytes;
    if (d->keepFrames >= 0) {
        size_t keep = (size_t)std::min<int64_t>((int64_t)frames, d->keepFrames);
        out.resize(old + keep * frameBytes);
        d->keepFrames -= (int64_t)keep;
    }
}

void ParseAndSend(Decoder *d, const uint8_t *data, size_t n, std::vector<uint8_t> &out) {
    // The parser reads ahead up to AV_INPUT_BUFFER_PADDING_SIZE bytes past the end of what it is
    // given, so the caller's buffer (a device header's data) is copied into one with that much
    // zeroed room behind it.
    d->parseIn.assign(data, data + n);
    d->parseIn.resize(n + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    data = d->parseIn.data();
    // n == 0 flushes the frame the parser holds.
    do {
        uint8_t *frame = nullptr;
        int frameLen = 0;
        int used = ffdyn::av_parser_parse2(d->parser, d->ctx, &frame, &frameLen, data, (int)n, AV_NOPTS_VALUE,
                                           AV_NOPTS_VALUE, 0);
        if (used < 0) return;
        data += used;
        n -= used;
        if (frameLen > 0) {
            bool first = d->firstFrame;
            d->firstFrame = false;
            if (!(first && d->id == AV_CODEC_ID_MP3 && ReadEncoderTag(d, frame, (size_t)frameLen)))
                SendPacket(d, frame, frameLen, out);
        }
        if (used == 0 && frameLen == 0) return;
    } while (n > 0);
}

void XiphLace(std::vector<uint8_t> &v, size_t n) {
    for (; n >= 255; n -= 255) v.push_back(255);
    v.push_back((uint8_t)n);
}

bool IsVorbisHeader(const uint8_t *p, size_t n) { return n >= 7 && p[0] == 1 && memcmp(p + 1, "vorbis", 6) == 0; }
bool IsOpusHeader(const uint8_t *p, size_t n) { return n >= 19 && memcmp(p, "OpusHead", 8) == 0; }
// The streams an Ogg file may carry that the mapper plays.
bool IsAudioHeader(const uint8_t *p, size_t n) { return IsVorbisHeader(p, n) || IsOpusHeader(p, n); }

// A packet through the codec's own library: its frames are counted and the
// pre-skip dropped as ConvertFrame does for FFmpeg's.
void DecodeOggPacket(Decoder *d, const uint8_t *p, size_t n, std::vector<uint8_t> &out) {
    if (!d->oggDecoder) {
        SendPacket(d, p, n, out);
        return;
    }
    const size_t frameBytes = 2 * (size_t)d->outChannels;
    const size_t old = out.size();
    const size_t frames = oggcodec::Decode(d->oggDecoder, p, n, out);
    if (d->streamFrames >= 0) d->streamFrames += (int64_t)frames;
    const size_t skip = std::min(frames, d->skipFrames);
    d->skipFrames -= skip;
    out.erase(out.begin() + (ptrdiff_t)old, out.begin() + (ptrdiff_t)(old + skip * frameBytes));
}

// The codec's own library decodes a stream of as many channels as the output
// has; others (mixed down or up) go through FFmpeg's decoder and resampler.
bool OwnDecoderFits(const Decoder *d, int channels) { return channels == d->outChannels; }

// An Opus stream: the OpusHead packet is the codec's extradata; the comment
// packet after it is skipped; the pre-skip frames are dropped from the output.
void OnOpusPacket(Decoder *d, const uint8_t *p, size_t n, std::vector<uint8_t> &out) {
    if (d->oggHeaderCount == 0) {
        if (!IsOpusHeader(p, n)) return;
        d->oggHeaderCount = 1;
        d->skipFrames = p[10] | p[11] << 8;
        if (OwnDecoderFits(d, p[9]) && (d->oggDecoder = oggcodec::OpenOpus(p, n))) return;
        if (UseFfmpeg(d, AV_CODEC_ID_OPUS) && OpenCodec(d, p, n)) {
            // FFmpeg's decoder drops the pre-skip itself (from the OpusHead it is given):
            // it is counted as given, and not dropped a second time.
            if (d->streamFrames >= 0) d->streamFrames += (int64_t)d->skipFrames;
            d->skipFrames = 0;
        }
        return;
    }
    if (d->oggHeaderCount == 1) {
        d->oggHeaderCount = 2;
        if (n >= 8 && memcmp(p, "OpusTags", 8) == 0) return;
    }
    DecodeOggPacket(d, p, n, out);
}

void OnOggPacket(Decoder *d, const uint8_t *p, size_t n, bool bos, std::vector<uint8_t> &out) {
    if (bos) {
        // A new (chained) stream starts with its own headers.
        CloseCodec(d);
        d->oggHeaderCount = 0;
        d->skipFrames = 0;
        d->streamFrames = 0;
        d->oggCodec = IsOpusHeader(p, n) ? AV_CODEC_ID_OPUS : AV_CODEC_ID_VORBIS;
    }
    if (d->oggCodec == AV_CODEC_ID_OPUS) {
        OnOpusPacket(d, p, n, out);
        return;
    }
    if (d->oggHeaderCount < 3) {
        if (n < 7 || p[0] != 1 + 2 * d->oggHeaderCount || memcmp(p + 1, "vorbis", 6) != 0) return;
        d->oggHeaders[d->oggHeaderCount++].assign(p, p + n);
        if (d->oggHeaderCount < 3) return;
        // Identification header: packet type, "vorbis", version (4), channels.
        const std::vector<uint8_t> &id = d->oggHeaders[0];
        if (id.size() > 11 && OwnDecoderFits(d, id[11]) && (d->oggDecoder = oggcodec::OpenVorbis(d->oggHeaders)))
            return;
        if (!UseFfmpeg(d, AV_CODEC_ID_VORBIS)) return;
        std::vector<uint8_t> x{2};
        XiphLace(x, d->oggHeaders[0].size());
        XiphLace(x, d->oggHeaders[1].size());
        for (auto &h : d->oggHeaders) x.insert(x.end(), h.begin(), h.end());
        OpenCodec(d, x.data(), x.size());
        return;
    }
    DecodeOggPacket(d, p, n, out);
}

// The granule position of a stream's last page is where its sound ends: the
// codec's frames past it are the encoder's padding of the last packet.
void TrimToLastGranule(Decoder *d, const Decoder::Waiting &page, std::vector<uint8_t> &out, size_t old) {
    if (!page.pageLast || d->streamFrames < 0 || page.granule > (uint64_t)INT64_MAX) return;
    const int64_t excess = d->streamFrames - (int64_t)page.granule;
    if (excess <= 0) return;
    const size_t frameBytes = 2 * (size_t)d->outChannels;
    const size_t cut = std::min((size_t)excess, (out.size() - old) / frameBytes);
    out.resize(out.size() - cut * frameBytes);
    d->streamFrames -= (int64_t)cut;
}

// Decodes waiting packets until `enough` bytes have come out (a page's end
// is taken with the packet before it, so its trimming and mark go with that
// packet's sound); false when none waited.
bool DecodeWaiting(Decoder *d, std::vector<uint8_t> &out, size_t enough) {
    if (d->waiting.empty()) return false;
    const size_t old = out.size();
    while (!d->waiting.empty() && (out.size() - old < enough || d->waiting.front().pageEnd)) {
        Decoder::Waiting w = std::move(d->waiting.front());
        d->waiting.pop_front();
        if (w.pageEnd) {
            TrimToLastGranule(d, w, out, old);
            d->marks.push_back({w.end, d->outBytes + (out.size() - old)});
            continue;
        }
        d->waitingBytes -= w.packet.size();
        OnOggPacket(d, w.packet.data(), w.packet.size(), w.bos, out);
    }
    d->outBytes += out.size() - old;
    return true;
}

void FeedOgg(Decoder *d, const uint8_t *data, size_t n, std::vector<uint8_t> &out, size_t enough) {
    d->oggReader.Follow(IsAudioHeader);
    d->oggReader.Feed(
        data, n,
        [&](const uint8_t *p, size_t len, bool bos) {
            Decoder::Waiting w;
            w.packet.assign(p, p + len);
            w.bos = bos;
            d->waitingBytes += len;
            d->waiting.push_back(std::move(w));
        },
        [&](uint64_t end) {
            const OggReader &r = d->oggReader;
            Decoder::Waiting w;
            w.pageEnd = true;
            w.end = end;
            w.pageLast = r.PageTaken() && r.PageLast();
            w.granule = r.PageGranule();
            d->waiting.push_back(std::move(w));
        });
    DecodeWaiting(d, out, enough);
}

}  // namespace

bool IsDirectPcm(const WAVEFORMATEX &f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
           (f.nChannels == 1 || f.nChannels == 2);
}

MMRESULT MapperQuery(const WAVEFORMATEX &f, const uint8_t *extra, size_t extraLen) {
    auto d = MapperOpen(f, extra, extraLen);
    return d ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
}

WAVEFORMATEX MapperOutputFormat(const WAVEFORMATEX &f) {
    WAVEFORMATEX p{};
    p.wFormatTag = WAVE_FORMAT_PCM;
    p.nChannels = std::min<WORD>(f.nChannels, 2);
    p.nSamplesPerSec = f.nSamplesPerSec;
    p.wBitsPerSample = 16;
    p.nBlockAlign = p.nChannels * 2;
    p.nAvgBytesPerSec = p.nSamplesPerSec * p.nBlockAlign;
    return p;
}

std::unique_ptr<Decoder> MapperOpen(const WAVEFORMATEX &f, const uint8_t *extra, size_t extraLen) {
    if (f.nChannels == 0 || f.nSamplesPerSec == 0) return nullptr;
    // MPEG audio goes to its own small library, so playing it never loads the general one.
    if (MpegStream *mpeg = MpegOpen(f.wFormatTag, std::min<int>(f.nChannels, 2))) {
        auto d = std::unique_ptr<Decoder>(new Decoder);
        d->fmt = f;
        d->mpeg = mpeg;
        d->outChannels = std::min<int>(f.nChannels, 2);
        return d;
    }
    if (IsOggTag(f.wFormatTag) && (oggcodec::HaveVorbis() || oggcodec::HaveOpus())) {
        // Each stream's decoder is chosen once its header packets have been read;
        // FFmpeg is needed only for a stream the codecs' own libraries cannot take.
        // Where the record says it will be (more channels than the output, a codec
        // library missing) it is loaded here, not on the sound thread at the headers.
        if (f.nChannels > 2 || !oggcodec::HaveVorbis() || !oggcodec::HaveOpus()) ffdyn::Load();
        auto d = std::unique_ptr<Decoder>(new Decoder);
        d->fmt = f;
        d->extra.assign(extra, extra + extraLen);
        d->id = AV_CODEC_ID_VORBIS;
        d->outChannels = std::min<int>(f.nChannels, 2);
        d->ogg = true;
        return d;
    }
    if (!ffdyn::Load()) return nullptr;
    auto d = std::unique_ptr<Decoder>(new Decoder);
    d->fmt = f;
    d->extra.assign(extra, extra + extraLen);
    d->id = CodecFor(f, extra, extraLen);
    if (d->id == AV_CODEC_ID_NONE || !(d->codec = ffdyn::avcodec_find_decoder(d->id))) return nullptr;
    d->outChannels = std::min<int>(f.nChannels, 2);
    d->pkt = ffdyn::av_packet_alloc();
    d->frame = ffdyn::av_frame_alloc();
    if (!d->pkt || !d->frame) return nullptr;
    if (IsOggTag(f.wFormatTag)) {
        // Opened once the stream's header packets have been read.
        d->ogg = true;
        return d;
    }
    // Extensible records keep their codec data to themselves.
    bool ext = f.wFormatTag == WAVE_FORMAT_EXTENSIBLE;
    if (!OpenCodec(d.get(), extra, ext ? 0 : extraLen)) return nullptr;
    // Block codecs (ADPCM, GSM) take one block per packet; PCM-like codecs
    // (A-law, float) are grouped so a packet is not a handful of bytes.
    bool pcmLike = d->id >= AV_CODEC_ID_FIRST_AUDIO && d->id < AV_CODEC_ID_ADPCM_IMA_QT;
    if (f.nBlockAlign > 0 && !pcmLike) d->packetBytes = f.nBlockAlign;
    else if (f.nBlockAlign > 0) d->packetBytes = f.nBlockAlign * std::max<size_t>(1, 4096 / f.nBlockAlign);
    return d;
}

void MapperClose(Decoder *d) {
    if (!d) return;
    if (d->mpeg) {
        MpegClose(d->mpeg);
        delete d;
        return;
    }
    CloseCodec(d);
    if (d->pkt) ffdyn::av_packet_free(&d->pkt);
    if (d->frame) ffdyn::av_frame_free(&d->frame);
    delete d;
}

void MapperFeed(Decoder *d, const uint8_t *data, size_t n, std::vector<uint8_t> &out, size_t enough) {
    if (d->mpeg) {
        MpegFeed(d->mpeg, data, n, out);
    } else if (d->ogg) {
        FeedOgg(d, data, n, out, enough);
    } else if (d->parser) {
        size_t old = out.size();
        ParseAndSend(d, data, n, out);
        TrimPadding(d, out, old);
    } else {
        d->pending.insert(d->pending.end(), data, data + n);
        size_t off = 0;
        for (; d->pending.size() - off >= d->packetBytes; off += d->packetBytes)
            SendPacket(d, d->pending.data() + off, d->packetBytes, out);
        // The whole blocks left over go too: a packet of a PCM-like codec groups blocks
        // only to save calls, and blocks kept back would be sound heard late.
        size_t block = d->fmt.nBlockAlign ? d->fmt.nBlockAlign : 1;
        size_t whole = (d->pending.size() - off) / block * block;
        if (whole) SendPacket(d, d->pending.data() + off, whole, out);
        off += whole;
        d->pending.erase(d->pending.begin(), d->pending.begin() + off);
    }
}

void MapperDrain(Decoder *d, std::vector<uint8_t> &out) {
    if (d->mpeg) {
        MpegDrain(d->mpeg, out);
        return;
    }
    if (d->ogg) DecodeWaiting(d, out, SIZE_MAX);
    size_t old = out.size();
    if (d->parser) {
        ParseAndSend(d, nullptr, 0, out);
    } else if (!d->ogg && !d->pending.empty()) {
        // Only whole blocks decode; a torn last block is dropped.
        size_t block = d->fmt.nBlockAlign ? d->fmt.nBlockAlign : 1;
        size_t whole = d->pending.size() / block * block;
        if (whole) SendPacket(d, d->pending.data(), whole, out);
        d->pending.clear();
    }
    SendEnd(d, out);
    if (d->parser) TrimPadding(d, out, old);
}

bool MapperHoldsBack(const Decoder *d) {
    // What a block codec keeps in `pending` is less than one block (a stereo
    // A-law file whose data ends inside a frame, say): it has no sound of its
    // own until the next feed completes it, and a drain drops it.
    return d->mpeg || d->ogg || d->parser || !d->codec || (d->codec->capabilities & AV_CODEC_CAP_DELAY);
}

bool MapperPlacesSound(const Decoder *d) { return d->ogg; }

bool MapperDecodeWaiting(Decoder *d, std::vector<uint8_t> &out, size_t enough) {
    return d->ogg && DecodeWaiting(d, out, enough);
}

uint64_t MapperWaitingInput(const Decoder *d) { return d->waitingBytes; }

bool MapperSoundAt(Decoder *d, uint64_t input, uint64_t *output) {
    if (!d->ogg) return false;
    while (!d->marks.empty() && d->marks.front().input < input) {
        d->placed = d->marks.front();
        d->marks.pop_front();
    }
    if (d->marks.empty()) {
        // Past the last whole page decoded: sound still to come, or bytes that hold none.
        if (!d->waiting.empty() || d->oggReader.AwaitsInput()) return false;
        *output = d->outBytes;
        return true;
    }
    const Decoder::Mark a = d->placed, b = d->marks.front();
    const uint64_t frameBytes = 2 * (uint64_t)d->outChannels;
    uint64_t at = b.output;
    if (b.input > a.input && b.output > a.output)
        at = a.output + (uint64_t)((unsigned __int128)(b.output - a.output) * (input - a.input) / (b.input - a.input)) /
                            frameBytes * frameBytes;
    *output = at;
    return true;
}

void MapperResume(Decoder *d) {
    if (d->mpeg) {
        MpegResume(d->mpeg);
        return;
    }
    if (d->ctx) ffdyn::avcodec_flush_buffers(d->ctx);
    if (d->oggDecoder) oggcodec::Restart(d->oggDecoder);
    if (d->parser) {
        ffdyn::av_parser_close(d->parser);
        d->parser = ffdyn::av_parser_init(d->id);
    }
}

void MapperReset(Decoder *d) {
    if (d->mpeg) {
        MpegReset(d->mpeg);
        return;
    }
    d->pending.clear();
    // MPEG audio after a reset is trimmed only if it starts with the tag frame again.
    if (d->parser) {
        d->firstFrame = true;
        d->skipFrames = 0;
        d->keepFrames = -1;
    }
    if (d->ctx) ffdyn::avcodec_flush_buffers(d->ctx);
    if (d->oggDecoder) oggcodec::Restart(d->oggDecoder);
    if (d->parser) {
        ffdyn::av_parser_close(d->parser);
        d->parser = ffdyn::av_parser_init(d->id);
    }
    // An Ogg stream keeps its headers; the reader finds the next page.
    d->oggReader.Resync();
    d->waiting.clear();
    d->waitingBytes = 0;
    d->marks.clear();
    d->placed = {0, 0};
    d->outBytes = 0;
    d->streamFrames = -1;
}

const char *MapperDecoderName(WORD tag) {
    if (tag == WAVE_FORMAT_EXTENSIBLE) return nullptr;             // its meaning is in the SubFormat, not the tag
    if (IsOggTag(tag) && oggcodec::HaveVorbis()) return "Vorbis";  // FFmpeg's name for it, without loading FFmpeg
    // The MPEG records decode through libmpg123: FFmpeg's names for them, without loading FFmpeg.
    if (tag == WAVE_FORMAT_MPEG && HaveMpeg()) return "MP2 (MPEG audio layer 2)";
    if (tag == WAVE_FORMAT_MPEGLAYER3 && HaveMpeg()) return "MP3 (MPEG audio layer 3)";
    if (!ffdyn::Load()) return nullptr;
    AVCodecID id = IsOggTag(tag) ? AV_CODEC_ID_VORBIS : TagCodec(tag);
    if (id == AV_CODEC_ID_NONE) return nullptr;
    const AVCodec *c = ffdyn::avcodec_find_decoder(id);
    if (!c) return nullptr;
    return c->long_name ? c->long_name : c->name;
}

}  // namespace plat::audio
