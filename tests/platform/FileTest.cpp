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
        platform::File::openExisting((dir / "missing").string(), platform::File::Access::Read);
        FAIL() << "opened a missing file";
    } catch (const platform::IoError &e) {
        EXPECT_EQ(e.code(), ENOENT);
        EXPECT_STREQ(e.what(), "File not found");
    }
    EXPECT_THROW(platform::File::openExisting((dir / "sub").string(), platform::File::Access::Read), platform::IoError);
    EXPECT_THROW(platform::File::openExisting("", platform::File::Access::Read), platform::IoError);
    EXPECT_THROW(platform::File::create((dir / "no" / "such" / "dir").string()), platform::IoError);
    EXPECT_EQ(platform::fileErrorText(EACCES), "File access denied");
    EXPECT_EQ(platform::fileErrorText(EIO), "I/O error " + std::to_string(EIO));
    fs::remove_all(dir);
}

TEST(File, TemporaryFilesCarryThePrefixAndPathsSplit)
{
    std::string path;
    {
        platform::File f = platform::File::createTemporary("tp", path);
        f.write("abc", 3);
        EXPECT_EQ(f.size(), 3u);
    }
    EXPECT_EQ(platform::fileNamePart(path).rfind("tp", 0), 0u);
    EXPECT_TRUE(platform::sameFile(path, platform::directoryPart(path) + platform::fileNamePart(path)));
    fs::remove(path);
    EXPECT_EQ(platform::directoryPart("/a/b.txt"), "/a/");
    EXPECT_EQ(platform::directoryPart("/b.txt"), "/");
    EXPECT_EQ(platform::fileNamePart("b.txt"), "b.txt");
}

TEST(File, WritePastTheFileSizeLimitIsAnErrorNotADeath)
{
    const std::string path = (fs::temp_directory_path() / "sarnith-fsize-test").string();
    const int code = test::underFileSizeLimit(4096, [&] {
        platform::File f = platform::File::create(path);
        std::string block(8192, 'x');
        try {
            f.write(block.data(), block.size());
        } catch (const platform::IoError &e) {
            return e.code() == EFBIG ? 0 : 2;
        }
        return 3;
    });
    fs::remove(path);
    ASSERT_NE(code, -1) << "killed by a signal";
    EXPECT_EQ(code, 0);
}
