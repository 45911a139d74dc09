// Ogg page reader (RFC 3533): cuts a byte stream into the packets of its
// first logical stream.  Input may arrive in pieces of any size; a page is
// taken once it is whole.  After Resync (a jump in the input) the reader
// looks for the next capture pattern and drops the packet it was building.
// A page with the beginning-of-stream flag after the first one starts a
// chained stream, whose serial number the reader follows from then on.
// With a stream filter, only a stream whose first packet the filter accepts
// is followed: the sound of a file whose first stream is video.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace plat::audio {

class OggReader {
public:
    // onPacket(data, size, bos): bos is true for the first packet of a stream.
    // onPage(end): after each page of the followed stream (or another), with the
    // input offset just past it, counted over all input since the reader began
    // or was resynchronised.
    template <class F>
    void Feed(const uint8_t *data, size_t n, F &&onPacket) {
        Feed(data, n, onPacket, [](uint64_t) {});
    }
    template <class F, class G>
    void Feed(const uint8_t *data, size_t n, F &&onPacket, G &&onPage) {
        buf_.insert(buf_.end(), data, data + n);
        size_t pos = 0;
        for (;;) {
            size_t page = FindPage(pos);
            if (page == kNone) break;
            const uint8_t *h = buf_.data() + page;
            size_t segs = h[26];
            if (buf_.size() - page < 27 + segs) {
                pos = page;
                break;
            }
            size_t body = 0;
            for (size_t i = 0; i < segs; i++) body += h[27 + i];
            if (buf_.size() - page < 27 + segs + body) {
                pos = page;
                break;
            }
            TakePage(h, segs, onPacket);
            pos = page + 27 + segs + body;
            onPage(base_ + pos);
        }
        pos = std::min(pos, buf_.size());
        buf_.erase(buf_.begin(), buf_.begin() + (ptrdiff_t)pos);
        base_ += pos;
    }

    // accept(packet, size): whether a stream that starts with this packet is one to follow.
    void Follow(bool (*accept)(const uint8_t *, size_t)) { accept_ = accept; }

    void Resync() {
        buf_.clear();
        base_ = 0;
        packet_.clear();
        skipping_ = true;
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
        if (buf_.empty()) return false;
        return !ended_ || memcmp(buf_.data(), "OggS", std::min<size_t>(4, buf_.size())) == 0;
    }

private:
    static constexpr size_t kNone = SIZE_MAX;

    // The next "OggS" with version 0 at or after pos; kNone when not yet whole.
    size_t FindPage(size_t &pos) {
        for (; pos + 27 <= buf_.size(); pos++) {
            if (memcmp(&buf_[pos], "OggS", 4) == 0 && buf_[pos + 4] == 0) return pos;
        }
        return kNone;
    }

    template <class F>
    void TakePage(const uint8_t *h, size_t segs, F &&onPacket) {
        taken_ = false;
        uint8_t flags = h[5];
        uint32_t serial = Le32(h + 14);
        bool bos = flags & 2;
        if (bos && (!haveSerial_ || serial != serial_) && accept_ && !accept_(h + 27 + segs, FirstPacketBytes(h, segs)))
            return;  // a stream of another kind
        if (bos && (!haveSerial_ || serial != serial_)) {
            serial_ = serial;
            haveSerial_ = true;
            packet_.clear();
            skipping_ = false;
            newStream_ = true;
            ended_ = false;
        } else if (!haveSerial_ || serial != serial_) {
            return;  // another logical stream
        }
        if (flags & 4) ended_ = true;
        taken_ = true;
        granule_ = (uint64_t)Le32(h + 6) | (uint64_t)Le32(h + 10) << 32;
        last_ = flags & 4;
        if (!(flags & 1)) {
            // Not a continuation: a packet left open on the previous page is torn.
            packet_.clear();
            skipping_ = false;
        }
        const uint8_t *body = h + 27 + segs;
        for (size_t i = 0; i < segs; i++) {
            size_t len = h[27 + i];
            if (!skipping_) packet_.insert(packet_.end(), body, body + len);
            body += len;
            if (len < 255) {
                if (!skipping_) {
                    onPacket(packet_.data(), packet_.size(), newStream_);
                    newStream_ = false;
                }
                packet_.clear();
                skipping_ = false;
            }
        }
    }

    static uint32_t Le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

    // Bytes of the page's first packet that lie on the page.
    static size_t FirstPacketBytes(const uint8_t *h, size_t segs) {
        size_t n = 0;
        for (size_t i = 0; i < segs; i++) {
            n += h[27 + i];
            if (h[27 + i] < 255) break;
        }
        return n;
    }

    bool (*accept_)(const uint8_t *, size_t) = nullptr;
    std::vector<uint8_t> buf_;
    uint64_t base_ = 0;  // input offset of buf_[0]
    std::vector<uint8_t> packet_;
    uint32_t serial_ = 0;
    bool haveSerial_ = false;
    bool skipping_ = false;
    bool newStream_ = false;
    bool ended_ = false;  // the followed stream's last page has been read
    bool taken_ = false, last_ = false;
    uint64_t granule_ = 0;
};

}  // namespace plat::audio
