#include "platform/Move.h"
#include "platform/IoError.h"
#include "platform/Signals.h"
#include "support/Attacks.h"
#include "support/FailingWrites.h"
#include "support/PrivateMounts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using sarnith::platform::Directory;
using sarnith::platform::IoError;
using sarnith::platform::moveFileNoReplace;
using sarnith::platform::openFolder;
using sarnith::test::PrivateMounts;
using sarnith::test::readFile;
using sarnith::test::ScratchDir;
using sarnith::test::underFileSizeLimit;
using sarnith::test::writeFile;

namespace {

// The error code of a move, 0 when it succeeded.
int moveError(const fs::path &from, const fs::path &to)
{
    try {
        moveFileNoReplace(from, to);
    } catch (const IoError &e) {
        return e.code();
    }
    return 0;
}

// A scratch folder with a second filesystem at "other".
struct TwoFilesystems {
    ScratchDir dir{"move"};
    PrivateMounts mounts;
    fs::path here = dir / "here";
    fs::path other = dir / "other";
    bool ready = false;

    TwoFilesystems()
    {
        fs::create_directory(here);
        fs::create_directory(other);
        ready = mounts.tmpfs(other, "size=1m");
    }
};

} // namespace

TEST(Move, NeverReplacesAndKeepsTheFileWhole)
{
    TwoFilesystems fx;
    if (!fx.ready)
        GTEST_SKIP() << "mounting is not permitted here";
    const std::string body(300000, 'c');
    struct Case {
        const char *what;
        fs::path targetDir;
        bool targetExists;
        int error;
    } cases[] = {
        {"within a filesystem", fx.here, false, 0},
        {"within, over an existing file", fx.here, true, EEXIST},
        {"across filesystems", fx.other, false, 0},
        {"across, over an existing file", fx.other, true, EEXIST},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path source = fx.dir / "a.cab";
        const fs::path target = c.targetDir / "moved.cab";
        writeFile(source, body);
        ::chmod(source.c_str(), 0640);
        const struct timespec times[2] = {{1000000000, 0}, {1234567890, 0}};
        ::utimensat(AT_FDCWD, source.c_str(), times, 0);
        if (c.targetExists)
            writeFile(target, "older");
        ASSERT_EQ(moveError(source, target), c.error);
        if (c.error) {
            EXPECT_EQ(readFile(source), body);
            EXPECT_EQ(readFile(target), "older");
        } else {
            EXPECT_FALSE(fs::exists(source));
            EXPECT_EQ(readFile(target), body);
            struct stat st;
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0640u);
            EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
        }
        fs::remove(source);
        fs::remove(target);
    }
    EXPECT_EQ(moveError(fx.dir / "missing.cab", fx.other / "missing.cab"), ENOENT);
}

TEST(Move, ACopyThatFailsPartWayIsRemovedAndTheSourceStays)
{
    TwoFilesystems fx;
    if (!fx.ready)
        GTEST_SKIP() << "mounting is not permitted here";
    const fs::path source = fx.here / "big.cab";
    const fs::path target = fx.other / "big.cab";
    const std::string body(200000, 'b');
    writeFile(source, body);
    ASSERT_EQ(underFileSizeLimit(65536, [&] { return moveError(source, target) == EFBIG ? 0 : 1; }), 0);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(readFile(source), body);
}

TEST(Move, ASourceThatCannotBeRemovedKeepsOnlyTheSource)
{
    TwoFilesystems fx;
    if (!fx.ready)
        GTEST_SKIP() << "mounting is not permitted here";
    const fs::path fixed = fx.dir / "fixed";
    fs::create_directory(fixed);
    ASSERT_TRUE(fx.mounts.tmpfs(fixed, "size=1m"));
    writeFile(fixed / "a.cab", "cabinet");
    ASSERT_TRUE(fx.mounts.readOnly(fixed));
    EXPECT_EQ(moveError(fixed / "a.cab", fx.other / "a.cab"), EROFS);
    EXPECT_FALSE(fs::exists(fx.other / "a.cab"));
    EXPECT_EQ(readFile(fixed / "a.cab"), "cabinet");
}

TEST(Move, ALinkMovesAsTheLink)
{
    TwoFilesystems fx;
    if (!fx.ready)
        GTEST_SKIP() << "mounting is not permitted here";
    fs::create_symlink("elsewhere.cab", fx.here / "link.cab");
    ASSERT_EQ(moveError(fx.here / "link.cab", fx.other / "link.cab"), 0);
    EXPECT_EQ(fs::read_symlink(fx.other / "link.cab"), "elsewhere.cab");
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(fx.here / "link.cab")));
}

TEST(Move, AFolderSwappedForALinkDuringTheCopyDoesNotReachOutside)
{
    TwoFilesystems fx;
    if (!fx.ready)
        GTEST_SKIP() << "mounting is not permitted here";
    const std::string body(300000, 'm');
    fs::create_directory(fx.here / "src");
    fs::create_directory(fx.dir / "outside");
    writeFile(fx.here / "src" / "x.cab", body);
    writeFile(fx.dir / "outside" / "x.cab", "outside, never copied");
    const Directory from = openFolder(fx.here / "src");
    const Directory to = openFolder(fx.other);
    fs::path aside;
    // Once the copy is under way, the source folder becomes a link elsewhere.
    moveFileNoReplace(from, "x.cab", to, "x.cab", [&] {
        if (aside.empty())
            aside = sarnith::test::swapForLink(fx.here / "src", fx.dir / "outside");
        return false;
    });
    EXPECT_EQ(readFile(fx.other / "x.cab"), body);
    EXPECT_EQ(readFile(fx.dir / "outside" / "x.cab"), "outside, never copied");
    EXPECT_FALSE(fs::exists(aside / "x.cab"));
}

TEST(Move, AnInterruptedCopyLeavesNothingInTheTargetFolder)
{
    TwoFilesystems fx;
    if (!fx.ready)
        GTEST_SKIP() << "mounting is not permitted here";
    const fs::path roomy = fx.dir / "roomy";
    fs::create_directory(roomy);
    ASSERT_TRUE(fx.mounts.tmpfs(roomy, "size=64m"));
    const fs::path source = fx.here / "big.cab";
    const std::string body(10 << 20, 'i'); // two blocks of the copy
    writeFile(source, body);
    enum class End {
        GivenUp,
        Killed
    };
    const struct {
        const char *what;
        int atCall; // the hook's call that ends the copy
        End end;
    } cases[] = {
        {"given up before the first block", 1, End::GivenUp},
        {"given up after a block", 2, End::GivenUp},
        {"killed after a block", 2, End::Killed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        const auto hook = [&] {
            if (++calls < c.atCall)
                return false;
            if (c.end == End::Killed)
                ::raise(SIGKILL);
            return true;
        };
        if (c.end == End::GivenUp) {
            try {
                moveFileNoReplace(openFolder(fx.here), "big.cab", openFolder(roomy), "big.cab", hook);
                ADD_FAILURE() << "the copy was not given up";
            } catch (const IoError &e) {
                EXPECT_EQ(e.code(), ECANCELED);
            }
        } else {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                moveFileNoReplace(openFolder(fx.here), "big.cab", openFolder(roomy), "big.cab", hook);
                ::_exit(0);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status));
        }
        EXPECT_TRUE(fs::is_empty(roomy)) << "a name was left in the target folder";
        EXPECT_TRUE(readFile(source) == body);
    }
}

// A source written to while it is copied (a download still in progress) is
// never removed: its copy keeps the target name and both stay, and the
// result says so. The writer appends at each point of the copy in turn.
TEST(Move, ASourceWrittenToDuringTheCopyStaysBesideItsCopy)
{
    TwoFilesystems fx;
    if (!fx.ready)
        GTEST_SKIP() << "mounting is not permitted here";
    const std::string body(300000, 'd');
    const std::string more = "the rest of the download";
    const struct {
        const char *what;
        int atCall; // the hook's call at which the writer appends
    } cases[] = {
        {"appended before the first block", 1},
        {"appended after a block", 2},
        {"appended once the data is copied", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path source = fx.here / "download.cab";
        const fs::path target = fx.other / "download.cab";
        writeFile(source, body);
        int calls = 0;
        bool appended = false;
        const auto result =
            moveFileNoReplace(openFolder(fx.here), "download.cab", openFolder(fx.other), "download.cab", [&] {
                if (++calls == c.atCall) {
                    std::ofstream(source, std::ios::app) << more;
                    appended = true;
                }
                return false;
            });
        ASSERT_TRUE(appended) << "the copy asked the hook only " << calls << " times";
        EXPECT_EQ(result, sarnith::platform::MoveResult::CopiedSourceChanged);
        EXPECT_EQ(readFile(source), body + more);
        EXPECT_TRUE(fs::exists(target));
        fs::remove(source);
        fs::remove(target);
    }
    // Left alone, the same file moves.
    writeFile(fx.here / "still.cab", body);
    EXPECT_EQ(
        moveFileNoReplace(openFolder(fx.here), "still.cab", openFolder(fx.other), "still.cab", [] { return false; }),
        sarnith::platform::MoveResult::Moved);
    EXPECT_FALSE(fs::exists(fx.here / "still.cab"));
    EXPECT_EQ(readFile(fx.other / "still.cab"), body);
}
