#include "support/CryptoTestSupport.h"
#include "support/FailingWrites.h"

#include "crypto/Blowunit.h"
#include "crypto/EcbFileRun.h"
#include "crypto/FileCipher.h"
#include "platform/IoError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace sarnith;
using namespace sarnith::crypto;
using namespace sarnith::test;

namespace {

const std::string kPass = "sixteen or more letters";

class EcbFileRun : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        cipher.SetKey(kPass);
        cipher.SetupKey();
    }

    TBlowFish cipher;
};

} // namespace

// Every thread count gives OpenSSL's ECB of the zero-filled input, across the
// chunk boundaries, with more chunks than the ring holds, and at the sizes
// where the last block or the last chunk is partial or empty; small chunks
// show the same as the run's own, which one run checks too.
TEST_F(EcbFileRun, MatchesOpenSslOnAnyNumberOfThreads)
{
    struct Case {
        std::size_t chunk;
        std::vector<std::size_t> sizes;
    };
    constexpr std::size_t C = 4096;
    const Case cases[] = {{C, {0, 1, 7, 8, C - 1, C, C + 1, 3 * C + 5, 40 * C + 9}},
                          {kEcbFileChunk, {kEcbFileChunk + 9}}};
    std::mt19937 rng(31);
    Reference ref(kPass);
    for (const auto &[chunk, sizes] : cases) {
        for (std::size_t size : sizes) {
            const Bytes data = randomBytes(rng, size);
            writeAll(dir / "in.cab", data);
            const Bytes expected = ref.ecb(data, true);
            for (unsigned threads : {1u, 2u, 5u}) {
                SCOPED_TRACE(testing::Message()
                             << size << " bytes in chunks of " << chunk << " on " << threads << " threads");
                EcbFileRunOptions options;
                options.threads = threads;
                options.chunk = chunk;
                ecbFileRun(cipher, true, path("in.cab"), path("in.ecf"), options);
                ASSERT_EQ(readAll(dir / "in.ecf"), expected);
                ecbFileRun(cipher, false, path("in.ecf"), path("out.cab"), options);
                ASSERT_EQ(readAll(dir / "out.cab"), zeroPadded(data));
            }
        }
    }
}

// An in-place run writes a new file and renames it over the input: the
// permissions stay, and a run that fails part way (here at the file size
// limit, after a chunk has been written) leaves the input byte for byte as it
// was, with nothing else in the directory.
TEST_F(EcbFileRun, InPlaceReplacesTheFileOnlyWhenComplete)
{
    std::mt19937 rng(32);
    const Bytes data = randomBytes(rng, kEcbFileChunk + 3);
    Reference ref(kPass);
    for (auto mode : {fs::perms(0640), fs::perms(0755), fs::perms(0600)}) {
        writeAll(dir / "pkg.cab", data);
        fs::permissions(dir / "pkg.cab", mode);
        encryptFile(path("pkg.cab"), path("pkg.cab"), kPass);
        EXPECT_EQ(readAll(dir / "pkg.cab"), ref.ecb(data, true));
        EXPECT_EQ(fs::status(dir / "pkg.cab").permissions(), mode);
    }

    writeAll(dir / "pkg.cab", data);
    const int code = sarnith::test::underFileSizeLimit(kEcbFileChunk + 4, [&] {
        return errorCodeOf([&] { decryptFile(path("pkg.cab"), path("pkg.cab"), kPass); }) == EFBIG ? 0 : 1;
    });
    EXPECT_EQ(code, 0) << "the run did not fail with EFBIG";
    EXPECT_EQ(readAll(dir / "pkg.cab"), data);
    std::vector<fs::path> left;
    for (auto &entry : fs::directory_iterator(dir))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{"pkg.cab"});
}

// Only regular files are read: a FIFO without a writer, a device that never
// ends and a directory are refused at once, and the existing output keeps
// its bytes.
TEST_F(EcbFileRun, RefusesWhatIsNotARegularFile)
{
    ASSERT_EQ(::mkfifo(path("fifo.cab").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.cab");
    const std::pair<std::string, int> inputs[] = {
        {path("fifo.cab"), EINVAL}, {"/dev/zero", EINVAL}, {path("folder.cab"), EISDIR}};
    writeAll(dir / "keep.ecf", Bytes(24, 9));
    for (const auto &[input, code] : inputs) {
        SCOPED_TRACE(input);
        EXPECT_EQ(errorCodeOf([&] { encryptFile(input, path("keep.ecf"), kPass); }), code);
        EXPECT_EQ(errorCodeOf([&] { decryptFile(input, path("keep.ecf"), kPass); }), code);
        EXPECT_EQ(readAll(dir / "keep.ecf"), Bytes(24, 9));
    }
}
