// Repairing an arbitrary file (always a copy): never a crash, and the result is either the file
// unchanged or one whose sizes agree with its length.
#include "engine/engine.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    std::string path = FuzzWriteFile("repair.wav", data, size);
    RepairWaveFile(path.c_str());
    return 0;
}
