// RIFF file I/O: chunk creation and ascent, descent rules, a full disk, and
// buffered reads.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/mmio.h"
#include "platform/test_kernel.h"
#include "scratch.h"

namespace {

struct Mmio : ::testing::Test {
    ScratchFolder dir;
    void TearDown() override { TestKernelReset(); }
    std::string Path(const char *name) { return dir / name; }
};

std::string Chunk(const char *id, const std::string &data) {
    std::string s = std::string(id, 4) + LE32((uint32_t)data.size()) + data;
    if (data.size() & 1) s += '\0';
    return s;
}

// The file a recording leaves: RIFF/WAVE, "fmt " of 16 bytes, then "data".
HMMIO WriteWave(const std::string &path, const std::string &samples, MMCKINFO &riff, MMCKINFO &data) {
    HMMIO h = mmioOpen(path.c_str(), nullptr, MMIO_CREATE | MMIO_WRITE);
    if (!h) return nullptr;
    riff = {};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    riff.cksize = 0;  // provisional, as the recorder writes it
    EXPECT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), 0u);
    MMCKINFO fmt = {};
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    fmt.cksize = 16;
    EXPECT_EQ(mmioCreateChunk(h, &fmt, 0), 0u);
    EXPECT_EQ(mmioWrite(h, "0123456789abcdef", 16), 16);
    EXPECT_EQ(mmioAscend(h, &fmt, 0), 0u);
    data = {};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    data.cksize = 16;  // provisional: left from the format chunk
    EXPECT_EQ(mmioCreateChunk(h, &data, 0), 0u);
    if (!samples.empty()) {
        EXPECT_EQ(mmioWrite(h, samples.data(), (LONG)samples.size()), (LONG)samples.size());
    }
    return h;
}

TEST_F(Mmio, CreatedChunksGetProvisionalThenTrueSizesAndAPadByte) {
    const std::string f = Path("rec.wav");
    MMCKINFO riff, data;
    HMMIO h = WriteWave(f, "abcde", riff, data);
    ASSERT_TRUE(h);
    EXPECT_EQ(riff.dwDataOffset, 8u);
    EXPECT_EQ(data.dwDataOffset, 44u);
    EXPECT_TRUE(data.dwFlags & MMIO_DIRTY);
    // Before the ascents the header holds the sizes as given.
    EXPECT_EQ(ReadWhole(f).substr(0, 8), "RIFF" + LE32(0));
    EXPECT_EQ(ReadWhole(f).substr(36, 8), "data" + LE32(16));

    EXPECT_EQ(mmioAscend(h, &data, 0), 0u);
    EXPECT_EQ(data.cksize, 5u);
    EXPECT_EQ(mmioAscend(h, &riff, 0), 0u);
    EXPECT_EQ(riff.cksize, 4u + 24u + 8u + 6u);
    EXPECT_EQ(mmioClose(h, 0), 0u);

    const std::string want = Chunk("RIFF", "WAVE" + Chunk("fmt ", "0123456789abcdef") + Chunk("data", "abcde"));
    EXPECT_EQ(ReadWhole(f), want);
}

TEST_F(Mmio, ListChunksAndEvenData) {
    const std::string f = Path("list.riff");
    HMMIO h = mmioOpen(f.c_str(), nullptr, MMIO_CREATE | MMIO_READWRITE);
    ASSERT_TRUE(h);
    MMCKINFO riff = {}, list = {}, item = {};
    riff.fccType = mmioFOURCC('T', 'E', 'S', 'T');
    list.fccType = mmioFOURCC('I', 'N', 'F', 'O');
    item.ckid = mmioFOURCC('I', 'N', 'A', 'M');
    item.cksize = 99;
    ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), 0u);
    ASSERT_EQ(mmioCreateChunk(h, &list, MMIO_CREATELIST), 0u);
    ASSERT_EQ(mmioCreateChunk(h, &item, 0), 0u);
    ASSERT_EQ(mmioWrite(h, "ab", 2), 2);
    ASSERT_EQ(mmioAscend(h, &item, 0), 0u);
    ASSERT_EQ(mmioAscend(h, &list, 0), 0u);
    ASSERT_EQ(mmioAscend(h, &riff, 0), 0u);
    mmioClose(h, 0);
    EXPECT_EQ(ReadWhole(f), Chunk("RIFF", "TEST" + Chunk("LIST", "INFO" + Chunk("INAM", "ab"))));
}

// A file with a junk chunk, an odd chunk, a LIST and the data, to search in.
std::string SearchFixture() {
    return Chunk("RIFF", "WAVE" + Chunk("junk", "xyz") + Chunk("LIST", "INFO" + Chunk("ICMT", "hi")) +
                             Chunk("fmt ", std::string(16, 'f')) + Chunk("data", "12345678")) +
           Chunk("RIFF", "AVI " + Chunk("data", "zz"));
}

TEST_F(Mmio, DescentRules) {
    const std::string f = Path("search.wav");
    WriteWhole(f, SearchFixture());
    HMMIO h = mmioOpen(f.c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    ASSERT_TRUE(h);

    MMCKINFO riff = {};  // form type 0: the first RIFF chunk, whatever its type
    ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), 0u);
    EXPECT_EQ(riff.fccType, mmioFOURCC('W', 'A', 'V', 'E'));
    EXPECT_EQ(riff.dwDataOffset, 8u);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 12);  // past the form type

    MMCKINFO list = {};
    list.fccType = mmioFOURCC('I', 'N', 'F', 'O');
    ASSERT_EQ(mmioDescend(h, &list, &riff, MMIO_FINDLIST), 0u);  // skips the odd junk chunk and its pad
    EXPECT_EQ(list.ckid, FOURCC_LIST);
    EXPECT_EQ(mmioAscend(h, &list, 0), 0u);

    MMCKINFO fmt = {};
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    ASSERT_EQ(mmioDescend(h, &fmt, &riff, MMIO_FINDCHUNK), 0u);
    EXPECT_EQ(fmt.cksize, 16u);
    EXPECT_EQ(mmioAscend(h, &fmt, 0), 0u);
    MMCKINFO data = {};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ASSERT_EQ(mmioDescend(h, &data, &riff, MMIO_FINDCHUNK), 0u);
    char buf[16] = {};
    EXPECT_EQ(mmioRead(h, buf, 16), 16);  // reads run on past the chunk: mmio does not clip them
    EXPECT_EQ(std::string(buf, 8), "12345678");

    // Inside a parent the search ends at the parent's end, even though a
    // "data" chunk follows in the next RIFF chunk.
    mmioSeek(h, 12, SEEK_SET);
    MMCKINFO none = {};
    none.ckid = mmioFOURCC('n', 'o', 'n', 'e');
    EXPECT_EQ(mmioDescend(h, &none, &riff, MMIO_FINDCHUNK), (MMRESULT)MMIOERR_CHUNKNOTFOUND);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 12);  // the search left the position alone
    mmioSeek(h, (LONG)(data.dwDataOffset + 8), SEEK_SET);
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    EXPECT_EQ(mmioDescend(h, &data, &riff, MMIO_FINDCHUNK), (MMRESULT)MMIOERR_CHUNKNOTFOUND);
    // Without a parent it runs to the end of the file, stepping over whole
    // chunks: the "data" inside the next RIFF chunk is not among them.
    EXPECT_EQ(mmioDescend(h, &data, nullptr, MMIO_FINDCHUNK), (MMRESULT)MMIOERR_CHUNKNOTFOUND);
    MMCKINFO avi = {};
    avi.fccType = mmioFOURCC('A', 'V', 'I', ' ');
    mmioSeek(h, 0, SEEK_SET);
    ASSERT_EQ(mmioDescend(h, &avi, nullptr, MMIO_FINDRIFF), 0u);
    ASSERT_EQ(mmioDescend(h, &data, nullptr, 0), 0u);  // no flag: the chunk right here
    EXPECT_EQ(data.ckid, mmioFOURCC('d', 'a', 't', 'a'));
    EXPECT_EQ(data.cksize, 2u);
    mmioClose(h, 0);
}

TEST_F(Mmio, DescentOutsideRiffFiles) {
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"short header", "RIF"},
        {"raw stream", std::string("\xFF\xFB\x90\x00", 4) + std::string(2000, '\x55')},
        {"zeros", std::string(4096, '\0')},
        {"huge size", "JUNK" + LE32(0xFFFFFFFF) + "x"},
    };
    for (const Case &c : cases) {
        const std::string f = Path("raw.bin");
        WriteWhole(f, c.bytes);
        HMMIO h = mmioOpen(f.c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
        ASSERT_TRUE(h) << c.name;
        MMCKINFO riff = {};
        EXPECT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), (MMRESULT)MMIOERR_CHUNKNOTFOUND) << c.name;
        mmioClose(h, 0);
    }
}

TEST_F(Mmio, FullDiskGivesAShortCountThenMinusOneAndTheHeaderStillGetsItsSizes) {
    const std::string f = Path("full.wav");
    MMCKINFO riff, data;
    HMMIO h = WriteWave(f, "", riff, data);
    ASSERT_TRUE(h);
    TestDiskFullAfter(10);
    char block[8];
    memset(block, 's', sizeof block);
    EXPECT_EQ(mmioWrite(h, block, 8), 8);
    EXPECT_EQ(mmioWrite(h, block, 8), 2);   // what still fitted
    EXPECT_EQ(mmioWrite(h, block, 8), -1);  // then nothing
    EXPECT_EQ(mmioWrite(h, block, 1), -1);
    // The ascents only overwrite header bytes the file already has, so the
    // full disk does not stop them.
    EXPECT_EQ(mmioAscend(h, &data, 0), 0u);
    EXPECT_EQ(mmioAscend(h, &riff, 0), 0u);
    mmioClose(h, 0);
    const std::string bytes = ReadWhole(f);
    ASSERT_EQ(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(4, 4), LE32(46));
    EXPECT_EQ(bytes.substr(40, 4), LE32(10));

    // Odd data on a full disk: no room for the pad byte, the sizes still match the file.
    TestDiskFullAfter(-1);
    h = WriteWave(f, "", riff, data);
    TestDiskFullAfter(3);
    EXPECT_EQ(mmioWrite(h, block, 8), 3);
    EXPECT_EQ(mmioAscend(h, &data, 0), (MMRESULT)MMIOERR_CANNOTWRITE);
    EXPECT_EQ(data.cksize, 3u);
    EXPECT_EQ(mmioAscend(h, &riff, 0), (MMRESULT)MMIOERR_CANNOTWRITE);  // its pad byte does not fit either
    mmioClose(h, 0);
    EXPECT_EQ(ReadWhole(f).size(), 47u);
    EXPECT_EQ(ReadWhole(f).substr(4, 4), LE32(39));
}

// A real write error (here the file-size limit, which fails a write the way
// a full disk does: a partial write, then an error) takes the same path.
TEST_F(Mmio, RealWriteErrorsGiveAShortCountThenMinusOne) {
    const std::string f = Path("limit.wav");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 50;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        MMCKINFO riff, data;
        HMMIO h = WriteWave(f, "", riff, data);
        char block[8] = {};
        EXPECT_EQ(mmioWrite(h, block, 8), 6);
        EXPECT_EQ(mmioWrite(h, block, 8), -1);
        EXPECT_EQ(mmioAscend(h, &data, 0), 0u);
        EXPECT_EQ(mmioAscend(h, &riff, 0), 0u);
        mmioClose(h, 0);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(ReadWhole(f).size(), 50u);
    EXPECT_EQ(ReadWhole(f).substr(40, 4), LE32(6));
}

TEST_F(Mmio, FullDiskDuringHeaderCreation) {
    TestDiskFullAfter(14);  // room for the RIFF header (12 bytes), not the next one
    HMMIO h = mmioOpen(Path("h.wav").c_str(), nullptr, MMIO_CREATE | MMIO_WRITE);
    ASSERT_TRUE(h);
    MMCKINFO riff = {};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), 0u);
    MMCKINFO fmt = {};
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    EXPECT_EQ(mmioCreateChunk(h, &fmt, 0), (MMRESULT)MMIOERR_CANNOTWRITE);
    mmioClose(h, 0);
}

TEST_F(Mmio, BufferedReadsMatchTheFileAcrossBufferEdges) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += (char)(i * 7 + i / 13);
    const std::string f = Path("b.bin");
    WriteWhole(f, bytes);
    MMIOINFO info = {};
    info.cchBuffer = 64;
    HMMIO h = mmioOpen(f.c_str(), &info, MMIO_READ | MMIO_ALLOCBUF);
    ASSERT_TRUE(h);
    std::string got;
    const int sizes[] = {1, 63, 2, 64, 65, 200, 3, 7};
    for (int i = 0; got.size() < bytes.size(); ++i) {
        char buf[256];
        LONG n = mmioRead(h, buf, sizes[i % 8]);
        ASSERT_GT(n, 0);
        got.append(buf, (size_t)n);
    }
    EXPECT_EQ(got, bytes);
    char c;
    EXPECT_EQ(mmioRead(h, &c, 1), 0);  // at the end
    EXPECT_EQ(mmioSeek(h, -10, SEEK_END), 990);
    ASSERT_EQ(mmioRead(h, &c, 1), 1);
    EXPECT_EQ(c, bytes[990]);

    // The buffer really buffers: a byte changed behind its back after it was
    // filled is not seen until the buffer is emptied.
    mmioSeek(h, 0, SEEK_SET);
    ASSERT_EQ(mmioRead(h, &c, 1), 1);
    int fd = open(f.c_str(), O_WRONLY);
    ASSERT_EQ(pwrite(fd, "!", 1, 1), 1);
    close(fd);
    ASSERT_EQ(mmioRead(h, &c, 1), 1);
    EXPECT_EQ(c, bytes[1]);
    mmioFlush(h, MMIO_EMPTYBUF);
    mmioSeek(h, 1, SEEK_SET);
    ASSERT_EQ(mmioRead(h, &c, 1), 1);
    EXPECT_EQ(c, '!');
    mmioClose(h, 0);
}

TEST_F(Mmio, OpenRefusalsAndBadHandles) {
    MMIOINFO info = {};
    EXPECT_EQ(mmioOpen(Path("absent.wav").c_str(), &info, MMIO_READ), nullptr);
    EXPECT_EQ(info.wErrorRet, (UINT)MMIOERR_FILENOTFOUND);
    EXPECT_EQ(mmioOpen(dir.path.c_str(), &info, MMIO_READ | MMIO_ALLOCBUF), nullptr);  // a folder
    EXPECT_NE(info.wErrorRet, 0u);
    EXPECT_EQ(mmioOpen("/dev/null", nullptr, MMIO_READ), nullptr);  // not a regular file

    WriteWhole(Path("ro.wav"), "RIFF");
    HMMIO h = mmioOpen(Path("ro.wav").c_str(), nullptr, MMIO_READ);
    ASSERT_TRUE(h);
    EXPECT_EQ(mmioWrite(h, "x", 1), -1);
    MMCKINFO ck = {};
    EXPECT_NE(mmioCreateChunk(h, &ck, 0), 0u);
    EXPECT_EQ(mmioClose(h, 0), 0u);
    // The closed handle is refused everywhere.
    char c;
    EXPECT_EQ(mmioRead(h, &c, 1), -1);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_SET), -1);
    EXPECT_NE(mmioDescend(h, &ck, nullptr, 0), 0u);
    EXPECT_NE(mmioClose(h, 0), 0u);

    EXPECT_TRUE(mmioOpen(Path("ro.wav").c_str(), nullptr, MMIO_EXIST));
    EXPECT_FALSE(mmioOpen(Path("absent.wav").c_str(), nullptr, MMIO_EXIST));
}

TEST(MmioText, FourCC) {
    EXPECT_EQ(mmioFOURCC('R', 'I', 'F', 'F'), 0x46464952u);
    EXPECT_EQ(mmioStringToFOURCC("wave", MMIO_TOUPPER), mmioFOURCC('W', 'A', 'V', 'E'));
    EXPECT_EQ(mmioStringToFOURCC("fmt", 0), mmioFOURCC('f', 'm', 't', ' '));
}

}  // namespace

namespace {

// A file created for writing stays locked while it is open: a second create
// (another copy recording into it) is refused and leaves it whole; readers
// are not held back, and the lock goes with the close.
TEST_F(Mmio, AFileBeingWrittenCannotBeCreatedAgain) {
    MMCKINFO riff, data;
    HMMIO first = WriteWave(Path("take.wav"), "samples!", riff, data);
    ASSERT_NE(first, nullptr);
    const std::string before = ReadWhole(Path("take.wav"));
    MMIOINFO info = {};
    EXPECT_EQ(mmioOpen(Path("take.wav").c_str(), &info, MMIO_CREATE | MMIO_WRITE), nullptr);
    EXPECT_EQ(info.wErrorRet, (UINT)MMIOERR_SHARINGVIOLATION);
    EXPECT_EQ(ReadWhole(Path("take.wav")), before);
    HMMIO reader = mmioOpen(Path("take.wav").c_str(), nullptr, MMIO_READ);
    EXPECT_NE(reader, nullptr);
    mmioClose(reader, 0);
    mmioClose(first, 0);
    HMMIO again = mmioOpen(Path("take.wav").c_str(), nullptr, MMIO_CREATE | MMIO_WRITE);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(ReadWhole(Path("take.wav")), "");
    mmioClose(again, 0);
}

}  // namespace
