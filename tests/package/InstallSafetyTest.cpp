// The install engine under attack: what it refuses before the first write,
// what a failed or stopped run leaves, a second run in the same folder, and
// scripts built to make planning slow or large.

#include "package/InstallEngine.h"
#include "package/InstallScript.h"
#include "platform/File.h"
#include "support/Attacks.h"
#include "support/HandCabinets.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace {

namespace fs = std::filesystem;
using namespace sarnith::package;
using sarnith::test::readFile;
using sarnith::test::ScratchDir;
using sarnith::test::writeFile;

class Hooked : public InstallReporter {
public:
    void installing(const std::string &target, std::size_t number, std::size_t, std::uint64_t, std::uint64_t) override
    {
        if (before)
            before(target, number);
    }
    void finished(const std::vector<std::string> &) override {}
    bool cancelled() override { return stop; }

    std::function<void(const std::string &, std::size_t)> before;
    bool stop = false;
};

// Every name below `directory`, hidden ones included.
std::vector<std::string> everything(const fs::path &directory)
{
    std::vector<std::string> names;
    if (fs::exists(directory))
        for (const auto &entry : fs::recursive_directory_iterator(directory))
            names.push_back(fs::relative(entry.path(), directory).string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string script(const std::string &files, const std::string &destination = "files = 30,app",
                   const std::string &extraDisks = "")
{
    return "[DefaultInstall]\r\nCopyFiles = files\r\n[SourceDisksNames]\r\n1=\"Disk\",demo.cab,0\r\n" + extraDisks
           + "[DestinationDirs]\r\n" + destination
           + "\r\n[SourceDisksFiles]\r\na.txt=1\r\nb.txt=1\r\nA.TXT=1\r\n[files]\r\n" + files;
}

InstallResult install(const fs::path &dir, const std::string &text, const std::string &root, InstallReporter &reporter)
{
    writeFile(dir / "demo.inf", text);
    return runInstall(planInstall(dir / "demo.inf", root), reporter);
}

TEST(InstallSafety, RefusedBeforeTheFirstWriteLeavesNothing)
{
    const std::string longName(300, 'x');
    const struct {
        const char *what;
        std::string script;
        std::function<void(const fs::path &root)> prepare;
        const char *message;
    } cases[] = {
        {"a folder name longer than a directory entry takes, after a good file",
         script("a.txt\r\n", "files = 30,app\\" + longName), nullptr, "is longer than 255 bytes"},
        {"a folder at a target, after a good file", script("a.txt\r\nb.txt\r\n"),
         [](const fs::path &root) { fs::create_directories(root / "app" / "b.txt"); }, "a directory is in the way"},
        {"a file where a folder must be", script("a.txt\r\n"),
         [](const fs::path &root) {
             fs::create_directories(root);
             writeFile(root / "app", "a file");
         },
         "it is not a directory"},
        {"two different files for one target", script("a.txt\r\nb.txt, a.txt\r\nb.txt\r\n"), nullptr,
         "two different files would be installed as \"b.txt\""},
        {"a file where another section's folder goes",
         "[DefaultInstall]\r\nCopyFiles = files, deeper\r\n[SourceDisksNames]\r\n1=d,demo.cab\r\n"
         "[DestinationDirs]\r\nfiles = 30,app\r\ndeeper = 30,app\\b.txt\\x\r\n"
         "[SourceDisksFiles]\r\na.txt=1\r\nb.txt=1\r\n[files]\r\na.txt\r\nb.txt\r\n[deeper]\r\na.txt\r\n",
         nullptr, "under the name of a directory the script installs into"},
        {"a file name longer than a directory entry takes", script("a.txt\r\n" + longName + ", b.txt\r\n"), nullptr,
         "is longer than 255 bytes"},
        {"a path longer than the system takes",
         script(
             "a.txt\r\n", "files = 30,x" +
                              [] {
                                  std::string deep;
                                  for (int i = 0; i < 22; ++i)
                                      deep += "\\" + std::string(200, 'd');
                                  return deep;
                              }()),
         nullptr, "is longer than 4095 bytes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir("install-refused");
        writeFile(dir / "demo.cab", sarnith::test::handCabinet({{"a.txt", "alpha"}, {"b.txt", "beta"}}));
        const fs::path root = dir / "root";
        if (c.prepare)
            c.prepare(root);
        const std::vector<std::string> before = everything(root);
        Hooked reporter;
        try {
            install(dir.path(), c.script, root, reporter);
            ADD_FAILURE() << "installed";
        } catch (const InstallError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_TRUE(e.installed().empty());
        }
        EXPECT_EQ(everything(root), before);
    }
}

TEST(InstallSafety, FileLargerThanTheSizeLimitIsRefusedBeforeAnyWrite)
{
    ScratchDir dir("install-limit");
    writeFile(dir / "demo.cab", sarnith::test::handCabinet({{"a.txt", "alpha"}, {"b.txt", std::string(5000, 'b')}}));
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    Hooked reporter;
    EXPECT_THROW(install(dir.path(), script("a.txt\r\nb.txt\r\n"), dir / "root", reporter), InstallError);
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(fs::exists(dir / "root"));
}

TEST(InstallSafety, FailingRunRemovesOnlyWhatItMadeNeverTheOtherRunsFile)
{
    // Run B fails on b.txt (its cabinet is cut short). While B is at b.txt,
    // run A installs its own b.txt into the same folder. B keeps a.txt,
    // which it wrote whole, and must not touch A's b.txt.
    ScratchDir dir("install-two-runs");
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    writeFile(dir / "a" / "demo.cab", sarnith::test::handCabinet({{"b.txt", "from run A"}}));
    const std::string whole =
        sarnith::test::handCabinet({{"a.txt", "alpha"}, {"b.txt", sarnith::test::sampleBytes(100000, 7)}});
    writeFile(dir / "b" / "demo.cab", whole.substr(0, whole.size() - 5000));
    const fs::path root = dir / "root";

    Hooked runA;
    Hooked runB;
    runB.before = [&](const std::string &, std::size_t number) {
        if (number == 2)
            install(dir / "a", script("b.txt\r\n"), root, runA);
    };
    try {
        install(dir / "b", script("a.txt\r\nb.txt\r\n"), root, runB);
        ADD_FAILURE() << "run B installed";
    } catch (const InstallError &e) {
        ASSERT_EQ(e.installed().size(), 1u) << installFailureText(e);
    }
    EXPECT_EQ(readFile(root / "app" / "b.txt"), "from run A");
    EXPECT_EQ(readFile(root / "app" / "a.txt"), "alpha");
    EXPECT_EQ(everything(root), (std::vector<std::string>{"app", "app/a.txt", "app/b.txt"}));
}

TEST(InstallSafety, StoppedRunLeavesNoFileAndNoFolderOfItsOwn)
{
    ScratchDir dir("install-stopped");
    writeFile(dir / "demo.cab", sarnith::test::handCabinet({{"a.txt", "alpha"}, {"b.txt", "beta"}}));
    fs::create_directories(dir / "root");
    for (std::size_t stopAt : {1u, 2u}) {
        SCOPED_TRACE(stopAt);
        Hooked reporter;
        reporter.before = [&](const std::string &, std::size_t number) { reporter.stop = number >= stopAt; };
        EXPECT_THROW(
            install(dir.path(), script("a.txt\r\nb.txt\r\n", "files = 30,new\\deeper"), dir / "root", reporter),
            InstallError);
        // The folders it made went with it; nothing hidden stays.
        EXPECT_TRUE(everything(dir / "root").empty());
    }
}

TEST(InstallSafety, RepeatedSectionsAndManyFilesArePlannedOnceAndInProportion)
{
    ScratchDir dir("install-large");
    // One section named 200,000 times on one CopyFiles line, in changing case.
    std::string copyFiles = "CopyFiles = files";
    for (int i = 0; i < 200000; ++i)
        copyFiles += i % 2 ? ",files" : ",FILES";
    writeFile(dir / "demo.cab", sarnith::test::handCabinet({{"a.txt", "alpha"}, {"b.txt", "beta"}}));
    writeFile(dir / "demo.inf", "[DefaultInstall]\r\n" + copyFiles
                                    + "\r\n[SourceDisksNames]\r\n1=d,demo.cab\r\n[DestinationDirs]\r\nfiles=30,app\r\n"
                                      "[SourceDisksFiles]\r\na.txt=1\r\nb.txt=1\r\n[files]\r\na.txt\r\nb.txt\r\n");
    const InstallPlan repeated = planInstall(dir / "demo.inf", dir / "root");
    EXPECT_EQ(repeated.files.size(), 2u);

    // 65,000 files, each in [SourceDisksFiles] and in its section, in a
    // cabinet of empty files: planning touches each once.
    constexpr int kFiles = 65000;
    std::vector<sarnith::test::HandFile> files;
    std::string disks, section;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        files.push_back({name, ""});
        disks += name + "=1\r\n";
        section += name + "\r\n";
    }
    writeFile(dir / "many.cab", sarnith::test::handCabinet(files));
    writeFile(dir / "many.inf", "[DefaultInstall]\r\nCopyFiles=files\r\n[SourceDisksNames]\r\n1=d,many.cab\r\n"
                                "[DestinationDirs]\r\nfiles=30,app\r\n[SourceDisksFiles]\r\n"
                                    + disks + "[files]\r\n" + section);
    const InstallPlan many = planInstall(dir / "many.inf", dir / "root");
    ASSERT_EQ(many.files.size(), std::size_t(kFiles));
    EXPECT_EQ(many.target(many.files.back()), (dir / "root" / "app" / "f64999.txt").string());
    EXPECT_EQ(many.directories.size(), 1u);
}

TEST(InstallSafety, TheScriptIsReadFromWhatIsHeldNotFromItsName)
{
    ScratchDir dir("install-held");
    writeFile(dir / "demo.cab", sarnith::test::handCabinet({{"a.txt", "alpha"}}));
    writeFile(dir / "demo.inf", script("a.txt\r\n"));
    sarnith::platform::File held =
        sarnith::platform::File::openRegular(dir / "demo.inf", sarnith::platform::File::Access::Read);
    sarnith::platform::File cabinet =
        sarnith::platform::File::openRegular(dir / "demo.cab", sarnith::platform::File::Access::Read);
    // Swapped under both names once they are held.
    fs::remove(dir / "demo.inf");
    fs::remove(dir / "demo.cab");
    writeFile(dir / "demo.inf", script("b.txt\r\n"));
    writeFile(dir / "demo.cab", sarnith::test::handCabinet({{"b.txt", "swapped"}}));
    InstallSource source;
    source.script = &held;
    source.cabinets.emplace_back("DEMO.CAB", &cabinet);
    Hooked reporter;
    const InstallResult result = runInstall(planInstall(source, dir / "root"), reporter);
    EXPECT_EQ(result.installed, (std::vector<std::string>{(dir / "root" / "app" / "a.txt").string()}));
    EXPECT_EQ(result.directories, (std::vector<std::string>{(dir / "root" / "app").string()}));
    EXPECT_EQ(readFile(dir / "root" / "app" / "a.txt"), "alpha");

    // A script naming a cabinet the caller does not hold is refused.
    InstallSource other = source;
    other.cabinets.front().first = "other.cab";
    EXPECT_THROW(planInstall(other, dir / "root"), InstallError);
}

TEST(InstallSafety, LinksAndFoldersAnotherUserPlantedOnTheWayAreRefusedBeforeAnyWrite)
{
    // A shared staging folder (mode 1777) into which the user nobody plants
    // what it can; the installation runs as root. Each row: what is planted,
    // the install root below the shared folder, the install directory, and
    // the refusal (or "" where the way is to be taken).
    struct Row {
        const char *what;
        std::function<void(const fs::path &shared, const fs::path &outside)> plant;
        std::string root;
        std::string destination;
        const char *refusal;
    };
    const auto nobody = [](std::vector<std::string> argv) {
        const sarnith::test::CommandResult r = sarnith::test::runAsNobody(argv);
        ASSERT_EQ(r.status, 0) << r.output();
    };
    const Row rows[] = {
        {"nobody's link at an install folder",
         [&](const fs::path &shared, const fs::path &outside) {
             nobody({"ln", "-s", outside.string(), (shared / "app").string()});
         },
         "", "files = 30,app", "a symbolic link that another user could have put there"},
        {"nobody's link as the install root itself",
         [&](const fs::path &shared, const fs::path &outside) {
             nobody({"ln", "-s", outside.string(), (shared / "stage").string()});
         },
         "stage", "files = 30,app", "a symbolic link that another user could have put there"},
        {"nobody's folder at an install folder",
         [&](const fs::path &shared, const fs::path &) {
             nobody({"mkdir", (shared / "app").string()});
         },
         "", "files = 30,app", "belongs to another user"},
        {"root's own link in a folder everybody can write",
         [](const fs::path &shared, const fs::path &outside) { fs::create_symlink(outside, shared / "app"); }, "",
         "files = 30,app", "a symbolic link that another user could have put there"},
        {"root's link in root's folder, leading through nobody's link",
         [&](const fs::path &shared, const fs::path &outside) {
             fs::create_directory(shared / "mine");
             fs::permissions(shared / "mine", fs::perms(0755));
             nobody({"ln", "-s", outside.string(), (shared / "trap").string()});
             fs::create_symlink(shared / "trap", shared / "mine" / "app");
         },
         "", "files = 30,mine\\app", "a symbolic link that another user could have put there"},
        {"root's link in root's folder is the machine's: taken",
         [](const fs::path &shared, const fs::path &outside) {
             fs::create_directory(shared / "mine");
             fs::permissions(shared / "mine", fs::perms(0755));
             fs::create_symlink(outside, shared / "mine" / "app");
         },
         "", "files = 30,mine\\app", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir dir("install-planted");
        sarnith::test::openWayTo(dir.path());
        writeFile(dir / "demo.cab", sarnith::test::handCabinet({{"a.txt", "alpha"}, {"b.txt", "beta"}}));
        const fs::path shared = dir / "shared";
        const fs::path outside = dir / "outside";
        fs::create_directory(shared);
        fs::create_directory(outside);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        row.plant(shared, outside);
        const std::vector<std::string> before = everything(dir.path() / "outside");
        Hooked reporter;
        const fs::path root = row.root.empty() ? shared : shared / row.root;
        if (*row.refusal) {
            try {
                install(dir.path(), script("a.txt\r\nb.txt\r\n", row.destination), root, reporter);
                ADD_FAILURE() << "installed";
            } catch (const InstallError &e) {
                EXPECT_NE(std::string(e.what()).find(row.refusal), std::string::npos) << e.what();
                EXPECT_TRUE(e.installed().empty());
            }
            EXPECT_EQ(everything(outside), before);
        } else {
            install(dir.path(), script("a.txt\r\nb.txt\r\n", row.destination), root, reporter);
            EXPECT_EQ(readFile(outside / "a.txt"), "alpha");
        }
    }
}

TEST(InstallSafety, ManyFoldersInstallUnderALowLimitOfOpenFiles)
{
    // 200 folders of two files each, under a limit of 64 open files: the
    // engine holds a few folders open and reopens the rest by identity.
    ScratchDir dir("install-descriptors");
    std::vector<sarnith::test::HandFile> files;
    std::string copyFiles = "CopyFiles = s0", destinations, disks, sections;
    for (int d = 0; d < 200; ++d) {
        const std::string section = "s" + std::to_string(d);
        if (d)
            copyFiles += "," + section;
        destinations += section + " = 30,dir" + std::to_string(d) + "\r\n";
        sections += "[" + section + "]\r\n";
        for (int f = 0; f < 2; ++f) {
            const std::string name = "f" + std::to_string(d) + "_" + std::to_string(f);
            files.push_back({name, name});
            disks += name + "=1\r\n";
            sections += name + "\r\n";
        }
    }
    writeFile(dir / "demo.cab", sarnith::test::handCabinet(files));
    writeFile(dir / "demo.inf", "[DefaultInstall]\r\n" + copyFiles + "\r\n[SourceDisksNames]\r\n1=d,demo.cab\r\n"
                                    + "[DestinationDirs]\r\n" + destinations + "[SourceDisksFiles]\r\n" + disks
                                    + sections);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit low{64, 64};
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0)
            ::_exit(3);
        try {
            Hooked reporter;
            runInstall(planInstall(dir / "demo.inf", dir / "root"), reporter);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(dir / "root" / "dir0" / "f0_0"), "f0_0");
    EXPECT_EQ(readFile(dir / "root" / "dir199" / "f199_1"), "f199_1");
}

} // namespace
