// Repair of a recording that was cut off before its sizes were written.
//
// The file is assumed to have the recorder's layout (RIFF, "fmt " at 12, then
// "data" or one "fact" chunk and "data").  Only the RIFF size at 4 and the
// data size are rewritten, from the file's real length; any check that fails
// leaves the file as it was.
#include "engine/engine.h"
#include "display/display.h"
#include "shell/shell.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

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
                const unsigned long long sizeAt =
                    factSize != 0 ? (unsigned long long)factSize + formatSize + 32 : (unsigned long long)formatSize + 24;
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
