// Repair of a recording that was cut off before its sizes were written.
//
// The file is assumed to have the recorder's layout (RIFF, "fmt " at 12, then
// "data" or one "fact" chunk and "data").  Only the RIFF size at 4 and the
// data size are rewritten, from the file's real length; any check that fails
// leaves the file as it was.
#include "engine/engine.h"
#include "display/display.h"
#include "shell/shell.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads `size` bytes at `offset`; a read beyond the end leaves `target` as it was.
void ReadAt(FILE *file, long offset, void *target, size_t size)
{
    unsigned char buffer[4];
    if (size > sizeof buffer || fseek(file, offset, SEEK_SET) != 0)
        return;
    if (fread(buffer, 1, size, file) == size)
        memcpy(target, buffer, size);
}

DWORD Read32(FILE *file, long offset)
{
    unsigned char b[4] = {0, 0, 0, 0};
    ReadAt(file, offset, b, 4);
    return (DWORD)b[0] | ((DWORD)b[1] << 8) | ((DWORD)b[2] << 16) | ((DWORD)b[3] << 24);
}

WORD Read16(FILE *file, long offset)
{
    unsigned char b[2] = {0, 0};
    ReadAt(file, offset, b, 2);
    return (WORD)(b[0] | (b[1] << 8));
}

bool Write32(FILE *file, long offset, DWORD value)
{
    unsigned char b[4] = {(unsigned char)value, (unsigned char)(value >> 8), (unsigned char)(value >> 16),
                          (unsigned char)(value >> 24)};
    return fseek(file, offset, SEEK_SET) == 0 && fwrite(b, 1, 4, file) == 4;
}

// Formats whose data need not be a whole number of blocks: MS ADPCM, 0x73 and
// the Ogg Vorbis modes.
bool KeepsPartialBlock(WORD tag)
{
    return tag == 2 || tag == 0x73 || (tag >= 0x674F && tag <= 0x6751);
}

}  // namespace

int RepairWaveFile(const char *path)
{
    struct stat status;
    if (stat(path, &status) != 0 || status.st_size <= WAVE_HEADER_BYTES)
        return 1;  // no audio to save
    // Sizes are 32-bit fields; a longer file cannot be described by them.
    if ((unsigned long long)status.st_size > 0xFFFFFFFFull)
        return 1;
    const DWORD length = (DWORD)status.st_size;

    FILE *file = fopen(path, "r+b");
    if (!file)
        return 1;

    int result = 1;
    char id[4];
    memset(id, 0, sizeof id);
    ReadAt(file, 0, id, 4);
    if (memcmp(id, "RIFF", 4) == 0) {
        memcpy(id, "    ", 4);
        ReadAt(file, 12, id, 4);
        if (memcmp(id, "fmt ", 4) == 0) {
            const DWORD formatSize = Read32(file, 16);
            const WORD tag = Read16(file, 20);
            blockalign = Read16(file, 32);
            if (blockalign == 0)
                blockalign = 1;

            // A chunk id read beyond the end still holds "fmt " and is refused.
            DWORD factSize = 0;
            bool known = false;
            if (formatSize <= length) {
                ReadAt(file, (long)(20 + formatSize), id, 4);
                if (memcmp(id, "fact", 4) == 0) {
                    factSize = Read32(file, (long)(24 + formatSize));
                    known = true;
                } else if (memcmp(id, "data", 4) == 0) {
                    known = true;
                }
            }
            if (known) {
                // A fact chunk whose size reads 0 counts as absent.
                DWORD dataSize = factSize != 0 ? length - factSize - formatSize - 36 : length - formatSize - 28;
                if (!KeepsPartialBlock(tag))
                    dataSize -= dataSize % blockalign;
                // 64-bit so that a huge fact or format size cannot wrap past the check.
                const unsigned long long sizeAt = factSize != 0 ? (unsigned long long)factSize + formatSize + 32
                                                                : (unsigned long long)formatSize + 24;
                if (sizeAt + 4 <= length && Write32(file, (long)sizeAt, dataSize)) {
                    DWORD riffSize = factSize != 0 ? dataSize + factSize + formatSize + 28 : dataSize + formatSize + 20;
                    if ((riffSize & 1) && (unsigned long long)riffSize + 8 < length)
                        riffSize += 1;  // the file holds the pad byte after the data
                    if (Write32(file, 4, riffSize))
                        result = 0;
                }
            }
        }
    }
    if (fclose(file) != 0)
        result = 1;
    return result;
}

int RepairWave(void)
{
    return RepairWaveFile(CurrentFileName);
}

namespace {

// End of the audio of a file whose tail from `from` on may be reserved room
// that the device never reached: the bytes there still hold the format's
// silence.  The end of the last other byte, rounded up to a whole frame.
DWORD EndBeforeSilence(FILE *file, DWORD from, DWORD length, BYTE silence, WORD block)
{
    unsigned char buffer[65536];
    DWORD end = length;
    while (end > from) {
        const DWORD piece = std::min<DWORD>(sizeof buffer, end - from);
        if (fseek(file, (long)(end - piece), SEEK_SET) != 0 || fread(buffer, 1, piece, file) != piece)
            return length;  // unreadable: keep everything
        DWORD k = piece;
        while (k > 0 && buffer[k - 1] == silence)
            k--;
        if (k > 0) {
            end = end - piece + k;
            break;
        }
        end -= piece;
    }
    const DWORD audio = end - from;
    const DWORD whole = (audio + block - 1) / block * block;
    return std::min<DWORD>(length, from + whole);
}

}  // namespace

int InspectInterrupted(const char *path, BOOL reserved, DWORD *keepLength, DWORD *bytesPerSec)
{
    struct stat status;
    if (stat(path, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= WAVE_HEADER_BYTES ||
        (unsigned long long)status.st_size > 0xFFFFFFFFull)
        return 0;
    const DWORD length = (DWORD)status.st_size;
    FILE *file = fopen(path, "rb");
    if (!file)
        return 0;
    unsigned char h[WAVE_HEADER_BYTES];
    int result = 0;
    if (fread(h, 1, sizeof h, file) == sizeof h && memcmp(h, "RIFF", 4) == 0 && memcmp(h + 8, "WAVEfmt ", 8) == 0 &&
        memcmp(h + 36, "data", 4) == 0) {
        const DWORD riff = (DWORD)h[4] | ((DWORD)h[5] << 8) | ((DWORD)h[6] << 16) | ((DWORD)h[7] << 24);
        const DWORD data = (DWORD)h[40] | ((DWORD)h[41] << 8) | ((DWORD)h[42] << 16) | ((DWORD)h[43] << 24);
        const WORD bits = (WORD)(h[34] | (h[35] << 8));
        WORD block = (WORD)(h[32] | (h[33] << 8));
        if (block == 0)
            block = 1;
        const bool whole = riff + 8ull == length && data + 44ull + (data & 1) == length;
        if (!whole) {
            DWORD keep = length;
            if (reserved)
                keep = EndBeforeSilence(file, WAVE_HEADER_BYTES, length, bits == 8 ? 0x80 : 0x00, block);
            if (keep > WAVE_HEADER_BYTES) {
                *keepLength = keep;
                *bytesPerSec = (DWORD)h[28] | ((DWORD)h[29] << 8) | ((DWORD)h[30] << 16) | ((DWORD)h[31] << 24);
                result = 1;
            }
        }
    }
    fclose(file);
    return result;
}

int RecoverInterrupted(const char *path, DWORD keepLength)
{
    struct stat status;
    if (stat(path, &status) != 0)
        return 1;
    if ((unsigned long long)status.st_size > keepLength && truncate(path, (off_t)keepLength) != 0)
        return 1;
    return RepairWaveFile(path);
}
