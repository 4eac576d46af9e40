#include "support/CryptoTestSupport.h"
#include "support/FailingWrites.h"

#include "crypto/Blowunit.h"
#include "crypto/FileCipher.h"
#include "platform/IoError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace sarnith;
using namespace sarnith::crypto;
using namespace sarnith::test;

namespace {

const std::string kPass = "a pass phrase of 28 letters.";

class FileRun : public TempDirTest {
protected:
    // A run of a fresh component over files, as the dialogs and setup make it.
    void run(const std::string &in, const std::string &out, bool encrypt, TCipherMode mode = TCipherMode::ECBMode,
             const std::string &key = kPass, const std::string &iv = "IV-bytes")
    {
        TBlowFish bf;
        bf.SetInputType(TSourceType::SourceFile);
        bf.SetInputFilePath(in);
        bf.SetOutputFilePath(out);
        bf.SetKey(key);
        bf.SetCipherMode(mode);
        bf.SetIVector(iv);
        if (encrypt)
            bf.Encrypt(false);
        else
            bf.Decrypt(false);
    }
};

// Runs `f` in a forked child and returns its exit code (-1 when it did not exit).
int inChild(const std::function<int()> &f)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(f());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

// Sizes round up to whole blocks across the chunk boundaries, every block is
// OpenSSL's ECB of the zero-filled input, and decryption gives the input
// followed by the fill.
TEST_F(FileRun, EcbFileFormat)
{
    std::mt19937 rng(11);
    Reference ref(kPass);
    const std::pair<std::size_t, std::size_t> sizes[] = {{0, 0},       {1, 8},        {7, 8},       {8, 8},
                                                         {4095, 4096}, {4096, 4096},  {4097, 4104}, {8192, 8192},
                                                         {10, 16},     {12289, 12296}};
    for (auto [size, expected] : sizes) {
        SCOPED_TRACE(size);
        const Bytes data = randomBytes(rng, size);
        writeAll(dir / "in.cab", data);
        encryptFile(path("in.cab"), path("in.ecf"), kPass);
        const Bytes cipher = readAll(dir / "in.ecf");
        ASSERT_TRUE(fs::exists(dir / "in.ecf"));
        EXPECT_EQ(cipher.size(), expected);
        EXPECT_EQ(cipher, ref.ecb(data, true));
        decryptFile(path("in.ecf"), path("out.cab"), kPass);
        EXPECT_EQ(readAll(dir / "out.cab"), zeroPadded(data));
    }

    // A wrong pass phrase goes unnoticed: same size, other bytes.
    decryptFile(path("in.ecf"), path("wrong.cab"), "not the pass phrase");
    EXPECT_EQ(fs::file_size(dir / "wrong.cab"), 12296u);
    EXPECT_NE(readAll(dir / "wrong.cab"), readAll(dir / "out.cab"));

    // Decrypting a length that is not whole blocks fills the last one first.
    writeAll(dir / "odd.ecf", randomBytes(rng, 13));
    decryptFile(path("odd.ecf"), path("odd.cab"), kPass);
    EXPECT_EQ(readAll(dir / "odd.cab"), ref.ecb(zeroPadded(readAll(dir / "odd.ecf")), false));

    // An existing, longer output is replaced, not overwritten in part.
    writeAll(dir / "small.cab", Bytes(5, 1));
    writeAll(dir / "small.ecf", Bytes(10000, 2));
    encryptFile(path("small.cab"), path("small.ecf"), kPass);
    EXPECT_EQ(fs::file_size(dir / "small.ecf"), 8u);
}

// Chaining carries across chunks: a multi-chunk file in CBC and CFB matches one
// OpenSSL run over the whole input.
TEST_F(FileRun, ChainedModesAcrossChunks)
{
    std::mt19937 rng(12);
    const Bytes data = randomBytes(rng, 3 * 4096 + 1234 + 3);
    writeAll(dir / "in", data);
    Reference ref(kPass);

    run(path("in"), path("cbc"), true, TCipherMode::CBCMode);
    EXPECT_EQ(readAll(dir / "cbc"), ref.cbc(data, "IV-bytes", true));
    run(path("cbc"), path("cbc.back"), false, TCipherMode::CBCMode);
    EXPECT_EQ(readAll(dir / "cbc.back"), zeroPadded(data));

    run(path("in"), path("cfb"), true, TCipherMode::CFBMode);
    EXPECT_EQ(readAll(dir / "cfb"), ref.cfb(data, "IV-bytes", true));
    run(path("cfb"), path("cfb.back"), false, TCipherMode::CFBMode);
    EXPECT_EQ(readAll(dir / "cfb.back"), data);

    // A resumed run over a second file carries the chaining on, as if both
    // files were one.
    for (auto mode : {TCipherMode::CBCMode, TCipherMode::CFBMode}) {
        writeAll(dir / "first", Bytes(data.begin(), data.begin() + 8192));
        writeAll(dir / "second", Bytes(data.begin() + 8192, data.end()));
        TBlowFish bf;
        bf.SetKey(kPass);
        bf.SetIVector("IV-bytes");
        bf.SetCipherMode(mode);
        bf.SetInputFilePath(path("first"));
        bf.SetOutputFilePath(path("first.out"));
        bf.Encrypt(false);
        bf.SetInputFilePath(path("second"));
        bf.SetOutputFilePath(path("second.out"));
        bf.Encrypt(true);
        Bytes joined = readAll(dir / "first.out");
        const Bytes rest = readAll(dir / "second.out");
        joined.insert(joined.end(), rest.begin(), rest.end());
        EXPECT_EQ(joined, readAll(dir / (mode == TCipherMode::CBCMode ? "cbc" : "cfb")));
    }

    // Without the same initial value the first block does not come back.
    run(path("cbc"), path("cbc.other"), false, TCipherMode::CBCMode, kPass, "other IV");
    const Bytes other = readAll(dir / "cbc.other");
    EXPECT_FALSE(std::equal(other.begin(), other.begin() + 8, data.begin()));
    EXPECT_TRUE(std::equal(other.begin() + 8, other.end() - 8, data.begin() + 8));
}

// A file run leaves both arrays pointing at the work buffer and InputLength at
// the last chunk's filled length; a byte-array run after it works on that
// buffer as it stands.
TEST_F(FileRun, LeavesTheArraysOnTheWorkBuffer)
{
    std::mt19937 rng(14);
    const Bytes data = randomBytes(rng, 4096 + 10);
    writeAll(dir / "in", data);
    TBlowFish bf;
    bf.SetKey(kPass);
    bf.SetInputFilePath(path("in"));
    bf.SetOutputFilePath(path("out"));
    bf.Encrypt(false);
    EXPECT_EQ(bf.InputArray(), bf.WorkBuffer());
    EXPECT_EQ(bf.OutputArray(), bf.WorkBuffer());
    ASSERT_EQ(bf.InputLength(), 16);

    Reference ref(kPass);
    const Bytes lastChunk = ref.ecb(Bytes(data.begin() + 4096, data.end()), true);
    bf.SetInputType(TSourceType::SourceByteArray);
    bf.Encrypt(true);
    EXPECT_EQ(Bytes(bf.WorkBuffer(), bf.WorkBuffer() + 16), ref.ecb(lastChunk, true));
}

// The same file as input and output is transformed in place instead of being
// emptied first; an output that is another name of the input (a hard link)
// gets the result while the input keeps its bytes.
TEST_F(FileRun, SameFileIsTransformedInPlace)
{
    std::mt19937 rng(13);
    for (std::size_t size : {4097u, 10000u, 8192u}) {
        SCOPED_TRACE(size);
        const Bytes data = randomBytes(rng, size);
        writeAll(dir / "pkg.cab", data);
        encryptFile(path("pkg.cab"), path("copy.ecf"), kPass);
        encryptFile(path("pkg.cab"), (dir / "." / "pkg.cab").string(), kPass);
        EXPECT_EQ(readAll(dir / "pkg.cab"), readAll(dir / "copy.ecf"));
        fs::create_hard_link(dir / "pkg.cab", dir / "link.ecf");
        decryptFile(path("pkg.cab"), path("link.ecf"), kPass);
        EXPECT_EQ(readAll(dir / "link.ecf"), zeroPadded(data));
        EXPECT_EQ(readAll(dir / "pkg.cab"), readAll(dir / "copy.ecf"));
        fs::remove(dir / "link.ecf");
    }
}

// Every refused run fails before it touches what it should not: the key is
// checked before any file is opened, the input opened before the output is
// created.
TEST_F(FileRun, FailuresLeaveNothingBehind)
{
    writeAll(dir / "in.cab", Bytes(100, 7));
    writeAll(dir / "keep.ecf", Bytes(40, 9));

    EXPECT_EQ(errorCodeOf([&] { encryptFile(path("missing.cab"), path("missing.ecf"), kPass); }), ENOENT);
    EXPECT_FALSE(fs::exists(dir / "missing.ecf"));
    EXPECT_EQ(errorCodeOf([&] { decryptFile(path("missing.ecf"), path("keep.ecf"), kPass); }), ENOENT);
    EXPECT_EQ(errorCodeOf([&] { encryptFile("", path("empty.ecf"), kPass); }), ENOENT);
    EXPECT_FALSE(fs::exists(dir / "empty.ecf"));
    fs::create_directory(dir / "folder.cab");
    EXPECT_EQ(errorCodeOf([&] { encryptFile(path("folder.cab"), path("folder.ecf"), kPass); }), EISDIR);
    EXPECT_FALSE(fs::exists(dir / "folder.ecf"));
    EXPECT_EQ(errorCodeOf([&] { encryptFile(path("folder.cab"), path("keep.ecf"), kPass); }), EISDIR);

    EXPECT_EQ(errorCodeOf([&] { encryptFile(path("in.cab"), path("no/such/dir.ecf"), kPass); }), ENOENT);
    EXPECT_NE(errorCodeOf([&] { encryptFile(path("in.cab"), "", kPass); }), 0);
    EXPECT_NE(errorCodeOf([&] { encryptFile(path("in.cab"), path("folder.cab"), kPass); }), 0);
    EXPECT_EQ(readAll(dir / "in.cab"), Bytes(100, 7));

    for (std::size_t length : {0, 7, 66}) {
        EXPECT_THROW(encryptFile(path("in.cab"), path("short.ecf"), std::string(length, 'k')), CryptError);
        EXPECT_THROW(encryptFile(path("in.cab"), path("keep.ecf"), std::string(length, 'k')), CryptError);
        EXPECT_THROW(decryptFile(path("missing"), path("keep.ecf"), std::string(length, 'k')), CryptError);
    }
    EXPECT_FALSE(fs::exists(dir / "short.ecf"));
    EXPECT_EQ(readAll(dir / "keep.ecf"), Bytes(40, 9));
}

// A read-only input fails to open, since it is opened for writing too; an
// output on a read-only file system cannot be created. Root ignores
// permission bits, so both live on a read-only mount.
TEST_F(FileRun, ReadOnlyFileSystem)
{
    const Bytes content(300, 5);
    const sarnith::test::ReadOnlyMount mount(dir / "ro", [&] { writeAll(dir / "ro" / "pkg.cab", content); });
    if (!mount.ok())
        GTEST_SKIP() << "mounting is not permitted here";
    const std::string ro = (dir / "ro").string();

    EXPECT_EQ(errorCodeOf([&] { encryptFile(ro + "/pkg.cab", path("pkg.ecf"), kPass); }), EROFS);
    EXPECT_FALSE(fs::exists(dir / "pkg.ecf"));

    writeAll(dir / "in.cab", content);
    EXPECT_EQ(errorCodeOf([&] { encryptFile(path("in.cab"), ro + "/new.ecf", kPass); }), EROFS);
    EXPECT_FALSE(fs::exists(dir / "ro" / "new.ecf"));
    EXPECT_EQ(readAll(dir / "ro" / "pkg.cab"), content);
}

// An input its user may not read fails to open, and no output appears, even
// in a directory where that user could create one. Root reads everything, so
// the run happens in a child that has become "nobody".
TEST_F(FileRun, UnreadableInputCreatesNothing)
{
    writeAll(dir / "secret.cab", Bytes(64, 8));
    fs::permissions(dir / "secret.cab", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(dir, fs::perms::all);
    const int code = inChild([&] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 77;
        return errorCodeOf([&] { encryptFile(path("secret.cab"), path("secret.ecf"), kPass); }) == EACCES ? 0 : 1;
    });
    if (code == 77)
        GTEST_SKIP() << "cannot become nobody here";
    EXPECT_EQ(code, 0) << "the run did not fail with EACCES";
    EXPECT_FALSE(fs::exists(dir / "secret.ecf"));
}

// A write that stores fewer bytes than asked (here the file size limit) fails
// the run instead of passing for success.
// A write that stores less than asked (here past a file size limit) fails
// the run; the output takes the target's place only when complete, so no
// half-written file stands under its name and an older one stays as it was.
TEST_F(FileRun, ShortWriteFails)
{
    writeAll(dir / "big.cab", Bytes(20000, 3));
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "over an older output" : "no output before");
        if (older)
            writeAll(dir / "big.ecf", Bytes(40, 4));
        const int code = sarnith::test::underFileSizeLimit(6000, [&] {
            try {
                encryptFile(path("big.cab"), path("big.ecf"), kPass);
                return 1;
            } catch (const platform::IoError &e) {
                return e.code() == EFBIG ? 0 : 2;
            } catch (...) {
                return 3;
            }
        });
        EXPECT_EQ(code, 0) << "1: reported success, 2: other error code, 3: other exception";
        if (older) {
            EXPECT_EQ(readAll(dir / "big.ecf"), Bytes(40, 4));
        } else {
            EXPECT_FALSE(fs::exists(dir / "big.ecf"));
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), older ? 2 : 1)
            << "no temporary file stays";
    }
}
