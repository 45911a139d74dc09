// The stand-in's RIFF chunk functions walking an arbitrary file: every chunk of the RIFF form,
// into LIST chunks, reading what each holds.
#include "fuzz_util.h"
#include "platform/platform.h"

// Two limits bound the work on any file: 64 chunks per level, and LIST chunks entered only from
// depths 0 to 2, so four levels at most.
static void Walk(HMMIO h, MMCKINFO *parent, int depth) {
    MMCKINFO ck{};
    char buf[256];
    for (int n = 0; n < 64; n++) {
        if (mmioDescend(h, &ck, parent, 0) != 0) return;
        // At most 256 bytes are read; the ascend below moves to the chunk's end however much was
        // taken.
        mmioRead(h, buf, sizeof buf);
        if (depth < 3 && ck.ckid == mmioFOURCC('L', 'I', 'S', 'T')) Walk(h, &ck, depth + 1);
        if (mmioAscend(h, &ck, 0) != 0) return;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    std::string path = FuzzWriteFile("mmio.bin", data, size);
    HMMIO h = mmioOpen(const_cast<char *>(path.c_str()), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    if (!h) return 0;
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF) == 0) {
        MMCKINFO fmt{};
        fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
        if (mmioDescend(h, &fmt, &riff, MMIO_FINDCHUNK) == 0) mmioAscend(h, &fmt, 0);
        // The search for fmt moved the position; 12 is past "RIFF", the size and "WAVE", 4 bytes
        // each.
        mmioSeek(h, 12, SEEK_SET);
        Walk(h, &riff, 0);
    }
    mmioSeek(h, 0, SEEK_SET);
    MMCKINFO any{};
    mmioDescend(h, &any, nullptr, 0);
    mmioClose(h, 0);
    return 0;
}
