// FFmpeg's entry points, loaded on first use.
//
// The codec libraries and their dependencies are well over a hundred shared objects; a program
// that only records or plays PCM never needs them, so they are opened with dlopen the first time
// the wave mapper is asked for a compressed record, not at start-up.  mapper.cpp includes this
// header after FFmpeg's own and calls Load() at each of its entry points; every FFmpeg function
// it names then goes through these pointers.  Load() is called on the UI thread only.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

// The formatter lays this list out anew on every run: it is kept as written.
// clang-format off
#define KELDAP_FFMPEG_FUNCTIONS(X)                                                              \
    X(av_channel_layout_default) X(av_channel_layout_uninit) X(av_codec_get_id)                 \
    X(av_frame_alloc) X(av_frame_free) X(av_log_set_level) X(av_frame_unref) X(av_mallocz)      \
    X(av_new_packet) X(av_packet_alloc) X(av_packet_free) X(av_packet_unref)                    \
    X(av_parser_close) X(av_parser_init) X(av_parser_parse2) X(avcodec_alloc_context3)          \
    X(avcodec_find_decoder) X(avcodec_flush_buffers) X(avcodec_free_context)                    \
    X(avcodec_open2) X(avcodec_receive_frame) X(avcodec_send_packet)                            \
    X(avformat_get_riff_audio_tags) X(swr_alloc_set_opts2) X(swr_convert) X(swr_free)           \
    X(swr_init)
// clang-format on

namespace plat::audio::ffdyn {

#define KELDAP_FFMPEG_DECLARE(name) extern decltype(&::name) name;
KELDAP_FFMPEG_FUNCTIONS(KELDAP_FFMPEG_DECLARE)
#undef KELDAP_FFMPEG_DECLARE

// Opens the libraries and resolves every entry point; false (for good) when one is missing,
// and the mapper then has no decoders.  The decoders' own complaints about damaged frames are
// silenced (the mapper skips what does not decode); KELDAP_CODEC_LOG=1 in the environment
// keeps them, for looking into a file.
bool Load();

}  // namespace plat::audio::ffdyn
