#include "platform/File.h"
#include "platform/IoError.h"
#include "platform/Signals.h"
#include "support/FailingWrites.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace sarnith;

TEST(File, ErrorsCarryTheSystemCodeAndTheUsersText)
{
    fs::path dir = fs::temp_directory_path() / "sarnith-file-test";
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    try {
        File::openExisting((dir / "missing").string(), File::Access::Read);
        FAIL() << "opened a missing file";
    } catch (const IoError &e) {
        EXPECT_EQ(e.code(), ENOENT);
        EXPECT_STREQ(e.what(), "File not found");
    }
    EXPECT_THROW(File::openExisting((dir / "sub").string(), File::Access::Read), IoError);
    EXPECT_THROW(File::openExisting("", File::Access::Read), IoError);
    EXPECT_THROW(File::create((dir / "no" / "such" / "dir").string()), IoError);
    EXPECT_EQ(fileErrorText(EACCES), "File access denied");
    EXPECT_EQ(fileErrorText(EIO), "I/O error " + std::to_string(EIO));
    fs::remove_all(dir);
}

TEST(File, TemporaryFilesCarryThePrefixAndPathsSplit)
{
    std::string path;
    {
        File f = File::createTemporary("tp", path);
        f.write("abc", 3);
        EXPECT_EQ(f.size(), 3u);
    }
    EXPECT_EQ(fileNamePart(path).rfind("tp", 0), 0u);
    EXPECT_TRUE(sameFile(path, directoryPart(path) + fileNamePart(path)));
    fs::remove(path);
    EXPECT_EQ(directoryPart("/a/b.txt"), "/a/");
    EXPECT_EQ(directoryPart("/b.txt"), "/");
    EXPECT_EQ(fileNamePart("b.txt"), "b.txt");
}

TEST(File, WritePastTheFileSizeLimitIsAnErrorNotADeath)
{
    const std::string path = (fs::temp_directory_path() / "sarnith-fsize-test").string();
    const int code = test::underFileSizeLimit(4096, [&] {
        File f = File::create(path);
        std::string block(8192, 'x');
        try {
            f.write(block.data(), block.size());
        } catch (const IoError &e) {
            return e.code() == EFBIG ? 0 : 2;
        }
        return 3;
    });
    fs::remove(path);
    ASSERT_NE(code, -1) << "killed by a signal";
    EXPECT_EQ(code, 0);
}
