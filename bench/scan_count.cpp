// The peak scan against the floor, for counting instructions under callgrind:
//
//   valgrind --tool=callgrind --toggle-collect=KeldapScanRegion keldap_bench_scan scan MB
//   valgrind --tool=callgrind --toggle-collect=KeldapReadRegion keldap_bench_scan floor MB
//
// Both walk the same MB megabytes of 16-bit stereo once; the floor only reads every sample and
// keeps a sum.  Only the two region functions are counted, not the making of the samples.
#include "display/display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" __attribute__((noinline)) unsigned KeldapScanRegion(const BYTE *data, DWORD bytes) {
    WORD left = 0, right = 0;
    ScanLevels(data, bytes, 3, 1, &left, &right);
    return left + right;
}

extern "C" __attribute__((noinline)) unsigned KeldapReadRegion(const BYTE *data, DWORD bytes) {
    unsigned sum = 0;
    const short *p = reinterpret_cast<const short *>(data);
    for (DWORD i = 0; i < bytes / 2; i++) sum += (unsigned)p[i];
    return sum;
}

int main(int argc, char **argv) {
    if (argc != 3 || (strcmp(argv[1], "scan") != 0 && strcmp(argv[1], "floor") != 0)) {
        fprintf(stderr, "usage: %s scan|floor MEGABYTES\n", argv[0]);
        return 2;
    }
    const DWORD bytes = (DWORD)atoi(argv[2]) << 20;
    std::vector<BYTE> samples(bytes);
    unsigned x = 12345;
    for (BYTE &b : samples) b = (BYTE)((x = x * 1103515245u + 12345u) >> 16);
    const unsigned r =
        argv[1][0] == 's' ? KeldapScanRegion(samples.data(), bytes) : KeldapReadRegion(samples.data(), bytes);
    printf("%u\n", r);
    return 0;
}
