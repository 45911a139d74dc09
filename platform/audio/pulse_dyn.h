// libpulse's entry points, loaded on first use.
//
// The sound server's client library brings a dozen shared objects with it (its common
// library, the sound file library and that one's codecs).  Loaded by the dynamic linker they
// would hold up every start before the program's first line runs; opened with dlopen on the
// sound back-end's preparing thread, they load while the window system starts.  Every
// function pulse.cpp names goes through these pointers: after this header, its names stand
// for them.
#pragma once

#include <pulse/pulseaudio.h>

// The formatter lays this list out anew on every run: it is kept as written.
// clang-format off
#define KELDAP_PULSE_FUNCTIONS(X)                                                                   \
    X(pa_bytes_to_usec) X(pa_channel_map_init_auto) X(pa_context_connect) X(pa_context_disconnect)  \
    X(pa_context_get_server_info) X(pa_context_get_sink_info_list)                                  \
    X(pa_context_get_source_info_list) X(pa_context_get_state) X(pa_context_new)                    \
    X(pa_context_rttime_new) X(pa_context_rttime_restart) X(pa_context_set_state_callback)          \
    X(pa_context_unref) X(pa_operation_cancel) X(pa_operation_get_state) X(pa_operation_unref)      \
    X(pa_rtclock_now) X(pa_sample_spec_valid) X(pa_stream_begin_write) X(pa_stream_cancel_write)    \
    X(pa_stream_connect_playback) X(pa_stream_connect_record) X(pa_stream_cork)                     \
    X(pa_stream_disconnect) X(pa_stream_drop) X(pa_stream_flush) X(pa_stream_get_state)             \
    X(pa_stream_get_timing_info) X(pa_stream_new) X(pa_stream_peek) X(pa_stream_set_buffer_attr)    \
    X(pa_stream_set_read_callback) X(pa_stream_set_state_callback)                                  \
    X(pa_stream_set_underflow_callback) X(pa_stream_set_write_callback) X(pa_stream_trigger)        \
    X(pa_stream_unref) X(pa_stream_update_timing_info) X(pa_stream_writable_size)                   \
    X(pa_stream_write) X(pa_threaded_mainloop_free) X(pa_threaded_mainloop_get_api)                 \
    X(pa_threaded_mainloop_lock) X(pa_threaded_mainloop_new) X(pa_threaded_mainloop_signal)         \
    X(pa_threaded_mainloop_start) X(pa_threaded_mainloop_unlock) X(pa_threaded_mainloop_wait)       \
    X(pa_timeval_age) X(pa_usec_to_bytes)
// clang-format on

namespace plat::audio::pulsedyn {

#define KELDAP_PULSE_DECLARE(name) extern decltype(&::name) name;
KELDAP_PULSE_FUNCTIONS(KELDAP_PULSE_DECLARE)
#undef KELDAP_PULSE_DECLARE

// Opens the library and resolves every entry point, once (any thread); false for good when it
// or one of them is missing: then there are no devices.
bool Load();

}  // namespace plat::audio::pulsedyn

#ifndef KELDAP_PULSE_DYN_DEFINE
#define KELDAP_PULSE_REDIRECT(name) ::plat::audio::pulsedyn::name
#define pa_bytes_to_usec KELDAP_PULSE_REDIRECT(pa_bytes_to_usec)
#define pa_channel_map_init_auto KELDAP_PULSE_REDIRECT(pa_channel_map_init_auto)
#define pa_context_connect KELDAP_PULSE_REDIRECT(pa_context_connect)
#define pa_context_disconnect KELDAP_PULSE_REDIRECT(pa_context_disconnect)
#define pa_context_get_server_info KELDAP_PULSE_REDIRECT(pa_context_get_server_info)
#define pa_context_get_sink_info_list KELDAP_PULSE_REDIRECT(pa_context_get_sink_info_list)
#define pa_context_get_source_info_list KELDAP_PULSE_REDIRECT(pa_context_get_source_info_list)
#define pa_context_get_state KELDAP_PULSE_REDIRECT(pa_context_get_state)
#define pa_context_new KELDAP_PULSE_REDIRECT(pa_context_new)
#define pa_context_rttime_new KELDAP_PULSE_REDIRECT(pa_context_rttime_new)
#define pa_context_rttime_restart KELDAP_PULSE_REDIRECT(pa_context_rttime_restart)
#define pa_context_set_state_callback KELDAP_PULSE_REDIRECT(pa_context_set_state_callback)
#define pa_context_unref KELDAP_PULSE_REDIRECT(pa_context_unref)
#define pa_operation_cancel KELDAP_PULSE_REDIRECT(pa_operation_cancel)
#define pa_operation_get_state KELDAP_PULSE_REDIRECT(pa_operation_get_state)
#define pa_operation_unref KELDAP_PULSE_REDIRECT(pa_operation_unref)
#define pa_rtclock_now KELDAP_PULSE_REDIRECT(pa_rtclock_now)
#define pa_sample_spec_valid KELDAP_PULSE_REDIRECT(pa_sample_spec_valid)
#define pa_stream_begin_write KELDAP_PULSE_REDIRECT(pa_stream_begin_write)
#define pa_stream_cancel_write KELDAP_PULSE_REDIRECT(pa_stream_cancel_write)
#define pa_stream_connect_playback KELDAP_PULSE_REDIRECT(pa_stream_connect_playback)
#define pa_stream_connect_record KELDAP_PULSE_REDIRECT(pa_stream_connect_record)
#define pa_stream_cork KELDAP_PULSE_REDIRECT(pa_stream_cork)
#define pa_stream_disconnect KELDAP_PULSE_REDIRECT(pa_stream_disconnect)
#define pa_stream_drop KELDAP_PULSE_REDIRECT(pa_stream_drop)
#define pa_stream_flush KELDAP_PULSE_REDIRECT(pa_stream_flush)
#define pa_stream_get_state KELDAP_PULSE_REDIRECT(pa_stream_get_state)
#define pa_stream_get_timing_info KELDAP_PULSE_REDIRECT(pa_stream_get_timing_info)
#define pa_stream_new KELDAP_PULSE_REDIRECT(pa_stream_new)
#define pa_stream_peek KELDAP_PULSE_REDIRECT(pa_stream_peek)
#define pa_stream_set_buffer_attr KELDAP_PULSE_REDIRECT(pa_stream_set_buffer_attr)
#define pa_stream_set_read_callback KELDAP_PULSE_REDIRECT(pa_stream_set_read_callback)
#define pa_stream_set_state_callback KELDAP_PULSE_REDIRECT(pa_stream_set_state_callback)
#define pa_stream_set_underflow_callback KELDAP_PULSE_REDIRECT(pa_stream_set_underflow_callback)
#define pa_stream_set_write_callback KELDAP_PULSE_REDIRECT(pa_stream_set_write_callback)
#define pa_stream_trigger KELDAP_PULSE_REDIRECT(pa_stream_trigger)
#define pa_stream_unref KELDAP_PULSE_REDIRECT(pa_stream_unref)
#define pa_stream_update_timing_info KELDAP_PULSE_REDIRECT(pa_stream_update_timing_info)
#define pa_stream_writable_size KELDAP_PULSE_REDIRECT(pa_stream_writable_size)
#define pa_stream_write KELDAP_PULSE_REDIRECT(pa_stream_write)
#define pa_threaded_mainloop_free KELDAP_PULSE_REDIRECT(pa_threaded_mainloop_free)
#define pa_threaded_mainloop_get_api KELDAP_PULSE_REDIRECT(pa_threaded_mainloop_get_api)
#define pa_threaded_mainloop_lock KELDAP_PULSE_REDIRECT(pa_threaded_mainloop_lock)
#define pa_threaded_mainloop_new KELDAP_PULSE_REDIRECT(pa_threaded_mainloop_new)
#define pa_threaded_mainloop_signal KELDAP_PULSE_REDIRECT(pa_threaded_mainloop_signal)
#define pa_threaded_mainloop_start KELDAP_PULSE_REDIRECT(pa_threaded_mainloop_start)
#define pa_threaded_mainloop_unlock KELDAP_PULSE_REDIRECT(pa_threaded_mainloop_unlock)
#define pa_threaded_mainloop_wait KELDAP_PULSE_REDIRECT(pa_threaded_mainloop_wait)
#define pa_timeval_age KELDAP_PULSE_REDIRECT(pa_timeval_age)
#define pa_usec_to_bytes KELDAP_PULSE_REDIRECT(pa_usec_to_bytes)
#endif
