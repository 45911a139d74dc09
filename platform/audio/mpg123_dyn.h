// libmpg123's entry points, loaded on first use.
//
// MPEG audio (Layers I, II and III) is decoded with libmpg123: one small library, where the
// general codec library brings dozens of shared objects and tens of megabytes with it.  Like
// that one it is opened with dlopen the first time an MPEG record is opened, and its functions
// are looked up once; every function mpeg.cpp names goes through these pointers.  Load() is
// called on the UI thread only.
#pragma once

// The plain names: off_t is 64 bits on the targets we build for, and the library exports both.
#define MPG123_NO_LARGENAME
#include <mpg123.h>

// The formatter lays this list out anew on every run: it is kept as written.
// clang-format off
#define KELDAP_MPG123_FUNCTIONS(X)                                                                  \
    X(mpg123_init) X(mpg123_new) X(mpg123_delete) X(mpg123_param2) X(mpg123_format_none)          \
    X(mpg123_format2) X(mpg123_open_feed) X(mpg123_close) X(mpg123_feed)                          \
    X(mpg123_framebyframe_next) X(mpg123_framebyframe_decode) X(mpg123_framedata)                 \
    X(mpg123_getformat)
// clang-format on

namespace plat::audio::mpgdyn {

#define KELDAP_MPG123_DECLARE(name) extern decltype(&::name) name;
KELDAP_MPG123_FUNCTIONS(KELDAP_MPG123_DECLARE)
#undef KELDAP_MPG123_DECLARE

// Opens the library and resolves every entry point; false (for good) when it or one of them is
// missing, and MPEG records then go to the general codec library.
bool Load();

}  // namespace plat::audio::mpgdyn
