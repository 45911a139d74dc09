// Ogg page reader (RFC 3533) on libogg: cuts a byte stream into the packets of
// one logical stream.  Input may arrive in pieces of any size; a page is taken
// once it is whole and its checksum holds (a damaged page is passed over, and
// the packet it would have continued is dropped).  Packets continued over
// pages are joined.  After Resync (a jump in the input) the reader looks for
// the next capture pattern and drops the packet it was building.  A page with
// the beginning-of-stream flag after the first one starts a chained stream,
// whose serial number the reader follows from then on.  With a stream filter,
// only a stream whose first packet the filter accepts is followed: the sound
// of a file whose first stream is video.
#pragma once

#include <ogg/ogg.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace plat::audio {

class OggReader {
  public:
    OggReader() {
        ogg_sync_init(&sync_);
        ogg_stream_init(&stream_, 0);
    }
    ~OggReader() {
        ogg_stream_clear(&stream_);
        ogg_sync_clear(&sync_);
    }
    OggReader(const OggReader &) = delete;
    OggReader &operator=(const OggReader &) = delete;

    // onPacket(data, size, bos): bos is true for the first packet of a stream.
    // onPage(end): after each whole page, of the followed stream or another,
    // with the input offset just past it, counted over all input since the
    // reader began or was resynchronised.
    template <class F>
    void Feed(const uint8_t *data, size_t n, F &&onPacket) {
        Feed(data, n, onPacket, [](uint64_t) {});
    }
    template <class F, class G>
    void Feed(const uint8_t *data, size_t n, F &&onPacket, G &&onPage) {
        while (n > 0) {
            // libogg counts in long; a huge piece goes in parts.
            const size_t k = std::min<size_t>(n, 1 << 20);
            char *room = ogg_sync_buffer(&sync_, (long)k);
            if (!room) return;
            memcpy(room, data, k);
            ogg_sync_wrote(&sync_, (long)k);
            data += k;
            n -= k;
            TakePages(onPacket, onPage);
        }
    }

    // accept(packet, size): whether a stream that starts with this packet is one to follow.
    void Follow(bool (*accept)(const uint8_t *, size_t)) { accept_ = accept; }

    void Resync() {
        ogg_sync_reset(&sync_);
        ogg_stream_reset(&stream_);
        offset_ = 0;
        ended_ = false;
    }

    // About the page just read, in onPage: whether it was of the followed stream,
    // its granule position (all ones: no packet ends on it) and whether it was
    // the stream's last page.
    bool PageTaken() const { return taken_; }
    uint64_t PageGranule() const { return granule_; }
    bool PageLast() const { return last_; }

    // True when input is held that belongs to a page not yet whole and the stream
    // goes on: its last page has not been read, or what is held starts the page
    // of a chained stream.  Bytes after a stream's last page are no sound to wait for.
    bool AwaitsInput() const {
        const long held = sync_.fill - sync_.returned;
        if (held <= 0) return false;
        return !ended_ || memcmp(sync_.data + sync_.returned, "OggS", std::min<size_t>(4, (size_t)held)) == 0;
    }

  private:
    template <class F, class G>
    void TakePages(F &&onPacket, G &&onPage) {
        ogg_page page;
        for (;;) {
            // > 0: a whole page with a good checksum, of that many bytes; < 0: bytes
            // passed over to the next capture pattern; 0: more input needed.
            const long r = ogg_sync_pageseek(&sync_, &page);
            if (r == 0) return;
            offset_ += (uint64_t)(r < 0 ? -r : r);
            if (r < 0) continue;
            TakePage(page, onPacket);
            onPage(offset_);
        }
    }

    template <class F>
    void TakePage(ogg_page &page, F &&onPacket) {
        taken_ = false;
        const uint32_t serial = (uint32_t)ogg_page_serialno(&page);
        const bool fresh = !haveSerial_ || serial != serial_;
        if (fresh && !ogg_page_bos(&page)) return;                                    // another logical stream
        if (fresh && accept_ && !accept_(page.body, FirstPacketBytes(page))) return;  // a stream of another kind
        if (fresh) {
            ogg_stream_reset_serialno(&stream_, (int)serial);
            serial_ = serial;
            haveSerial_ = true;
            newStream_ = true;
            ended_ = false;
        }
        if (ogg_stream_pagein(&stream_, &page) != 0) return;
        taken_ = true;
        granule_ = (uint64_t)ogg_page_granulepos(&page);
        last_ = ogg_page_eos(&page) != 0;
        if (last_) ended_ = true;
        ogg_packet packet;
        for (int r; (r = ogg_stream_packetout(&stream_, &packet)) != 0;) {
            if (r < 0) continue;  // a hole: the packet torn by it is gone
            onPacket(packet.packet, (size_t)packet.bytes, newStream_);
            newStream_ = false;
        }
    }

    // Bytes of the page's first packet that lie on the page.
    static size_t FirstPacketBytes(const ogg_page &page) {
        const int segs = page.header[26];
        size_t n = 0;
        for (int i = 0; i < segs; i++) {
            n += page.header[27 + i];
            if (page.header[27 + i] < 255) break;
        }
        return n;
    }

    bool (*accept_)(const uint8_t *, size_t) = nullptr;
    ogg_sync_state sync_;
    ogg_stream_state stream_;
    uint64_t offset_ = 0;  // input taken into pages or passed over
    uint32_t serial_ = 0;
    bool haveSerial_ = false;
    bool newStream_ = false;
    bool ended_ = false;  // the followed stream's last page has been read
    bool taken_ = false, last_ = false;
    uint64_t granule_ = 0;
};

}  // namespace plat::audio
