// The files the wizard writes, compared whole with fixtures written by hand,
// and what happens when they cannot be written.

#include "package/PackageDescription.h"
#include "package/PackageFiles.h"
#include "package/ScriptNames.h"
#include "package/SetupScript.h"
#include "platform/IoError.h"
#include "support/FailingWrites.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace fs = std::filesystem;
using namespace sarnith;
using namespace sarnith::package;
using sarnith::test::readFile;
using sarnith::test::ScratchDir;

namespace {

std::string fixture(const std::string &name)
{
    return readFile(fs::path(SARNITH_TEST_DATA) / "package" / name);
}

// The files of the fixture: a name with a blank, a duplicate, a name outside ASCII.
const std::vector<std::string> kFixtureFiles = {"read me.txt", "app.bin", "app.bin", "na\xc3\xafve.txt"};

// The message of the IoError that `f` throws.
std::string errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const platform::IoError &e) {
        return e.what();
    }
    return "(nothing thrown)";
}

} // namespace

TEST(SetupScript, IsWrittenByteForByteAsTheFixtures)
{
    ScratchDir dir;
    const struct {
        std::string name, installDirectory;
        std::vector<std::string> files;
        std::string golden;
    } cases[] = {
        {"demo", kDefaultInstallDirectory, kFixtureFiles, "fixture.inf"},
        {"empty", "apps", {}, "empty.inf"},
    };
    for (const auto &c : cases) {
        const std::string path = packagePath(dir.path(), c.name, kScriptExt);
        saveSetupScript(composeSetupScript(c.name, c.installDirectory, c.files), path);
        EXPECT_EQ(readFile(path), fixture(c.golden)) << c.golden;
    }
}

TEST(SetupScript, ReplacesAnOlderScript)
{
    ScratchDir dir;
    const std::string path = dir / "demo.inf";
    test::writeFile(path, std::string(5000, 'x'));
    saveSetupScript(composeSetupScript("demo", kDefaultInstallDirectory, kFixtureFiles), path);
    EXPECT_EQ(readFile(path), fixture("fixture.inf"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(SetupScript, ASaveCutShortLeavesNoPartialScript)
{
    ScratchDir dir;
    const std::string fresh = dir / "fresh.inf";
    const std::string older = dir / "older.inf";
    test::writeFile(older, "older script\r\n");
    // Room for the first lines only.
    const int status = test::underFileSizeLimit(100, [&] {
        const auto lines = composeSetupScript("demo", kDefaultInstallDirectory, kFixtureFiles);
        int failures = 0;
        for (const std::string &path : {fresh, older}) {
            try {
                saveSetupScript(lines, path);
            } catch (const platform::IoError &e) {
                failures += e.code() == EFBIG && e.path() == path;
            }
        }
        return failures;
    });
    EXPECT_EQ(status, 2);
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(readFile(older), "older script\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(SetupScript, AMissingDirectoryIsAnError)
{
    ScratchDir dir;
    const std::string path = dir / "missing" / "demo.inf";
    EXPECT_THROW(saveSetupScript({"x"}, path), platform::IoError);
}

TEST(PackageDescription, IsWrittenByteForByteAsTheFixtureAndReadBack)
{
    ScratchDir dir;
    test::writeFile(dir / "setup.ini", "[Other]\r\na1=stale\r\n[General]\r\na9=stale\r\n");
    const PackageDescription written =
        describePackage("demo", "Demo Setup", "", "read me.txt", kDefaultInstallDirectory);
    writePackageDescription(dir.path(), written);
    EXPECT_EQ(readFile(dir / "setup.ini"), fixture("setup.ini"));

    const PackageDescription read = readPackageDescription(dir.path());
    EXPECT_EQ(read.title, "Demo Setup");
    EXPECT_EQ(read.description, "");
    EXPECT_EQ(read.readme, "read me.txt");
    EXPECT_EQ(read.encryptedCabinet, "demo.ecf");
    EXPECT_EQ(read.cabinet, "demo.cab");
    EXPECT_EQ(read.encryptedScript, "demo.in_");
    EXPECT_EQ(read.installDirectory, kDefaultInstallDirectory);
}

TEST(PackageDescription, DefaultsOnlyForWhatIsMissing)
{
    ScratchDir dir;
    PackageDescription none = readPackageDescription(dir / "absent");
    EXPECT_EQ(none.title, "Secure Setup");
    EXPECT_EQ(none.installDirectory, "Unknown");
    EXPECT_EQ(none.readme + none.description + none.encryptedCabinet + none.cabinet + none.encryptedScript, "");

    test::writeFile(dir / "setup.ini", "[General]\r\na1=\r\na3=r.txt\r\n");
    PackageDescription some = readPackageDescription(dir.path());
    EXPECT_EQ(some.title, "");
    EXPECT_EQ(some.readme, "r.txt");
    EXPECT_EQ(some.installDirectory, "Unknown");
}

TEST(PackageDescription, WriteFailuresNameTheFile)
{
    ScratchDir dir;
    const PackageDescription values = describePackage("demo", "Demo Setup", "", "readme.txt", "apps");

    // Not even the first line can be written on a read-only mount.
    const fs::path readOnly = dir / "ro";
    test::ReadOnlyMount mount(readOnly);
    if (!mount.ok())
        GTEST_SKIP() << "mounting is not permitted here";
    const std::string roPath = (readOnly / "setup.ini").string();
    EXPECT_EQ(errorOf([&] { writePackageDescription(readOnly, values); }), "Cannot create file " + roPath);

    // "[General]" fits under the size limit, the first key does not.
    const std::string path = (dir / "setup.ini").string();
    const int status = test::underFileSizeLimit(16, [&] {
        return errorOf([&] { writePackageDescription(dir.path(), values); }) == "Unable to write to " + path ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(path), "[General]\r\n");
}

TEST(PackageFiles, NamesFollowTheConcatenationAndExtensionRules)
{
    EXPECT_EQ(packagePath("/out", "app", kScriptExt), "/out/app.inf");
    EXPECT_EQ(packagePath("/out/", "", kScriptExt), "/out//.inf");
    EXPECT_EQ(descriptionPath("/out"), "/out/setup.ini");
    EXPECT_EQ(setupProgramPath("/out"), "/out/SETUP.EXE");
    const struct {
        std::string script, encrypted;
    } pairs[] = {
        {"/out/app.inf", "/out/app.in_"},
        {"/out/app.new.inf", "/out/app.new.in_"},
        {"/out.d/app.inf", "/out.d/app.in_"},
        {"app.inf", "app.in_"},
    };
    for (const auto &p : pairs) {
        EXPECT_EQ(encryptedScriptPath(p.script), p.encrypted);
        EXPECT_EQ(scriptPathFor(p.encrypted), p.script);
    }
    EXPECT_EQ(scriptPathFor("pkg"), "pkg.inf");
    EXPECT_EQ(scriptPathFor("/out.d/pkg"), "/out.d/pkg.inf");
    EXPECT_EQ(distributedFiles("app", "readme.txt"),
              (std::vector<std::string>{"app.in_", "app.ecf", "setup.exe", "setup.ini", "readme.txt"}));
}

TEST(SetupScriptNames, RefusesWhatTheScriptCannotCarryAndPassesTheRest)
{
    // The fixture's names, each once, and names with blanks inside go through.
    EXPECT_NO_THROW(checkScriptNames("demo", kDefaultInstallDirectory,
                                     {"read me.txt", "app.bin", "na\xc3\xafve.txt", "x(1)!.txt"}));
    const struct {
        std::string packageName, installDirectory;
        std::vector<std::string> files;
        const char *name, *reason;
    } cases[] = {
        {"demo", "apps", {"a.txt", "b\r\n[DefaultInstall]"}, "b\r\n[DefaultInstall]", "a control character"},
        {"demo", "apps", {"a\x7f.txt"}, "a\x7f.txt", "a control character"},
        {"demo", "apps", {"a,b"}, "a,b", "the character ,"},
        {"demo", "apps", {"a;b"}, "a;b", "the character ;"},
        {"demo", "apps", {"a=b"}, "a=b", "the character ="},
        {"demo", "apps", {"a\"b"}, "a\"b", "the character \""},
        {"demo", "apps", {"[a"}, "[a", "the character ["},
        {"demo", "apps", {"a]"}, "a]", "the character ]"},
        {"demo", "apps", {" a"}, " a", "begins with a blank"},
        {"demo", "apps", {"a\t"}, "a\t", "a control character"},
        {"demo", "apps", {"a "}, "a ", "ends with a blank"},
        {"demo", "apps", {"Read.me", "x", "READ.ME"}, "READ.ME", "the same name (\"Read.me\")"},
        {"de;mo", "apps", {"a"}, "de;mo", "the package name cannot be used"},
        {"demo", "apps ", {"a"}, "apps ", "the install directory cannot be used"},
    };
    for (const auto &c : cases) {
        try {
            checkScriptNames(c.packageName, c.installDirectory, c.files);
            ADD_FAILURE() << "accepted " << c.name;
        } catch (const ScriptNameError &e) {
            EXPECT_EQ(e.name(), c.name);
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            // The message stays on one line, whatever the name holds.
            EXPECT_EQ(std::string(e.what()).find_first_of("\r\n"), std::string::npos) << e.what();
        }
    }
}
