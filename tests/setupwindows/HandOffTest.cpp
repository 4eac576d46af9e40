// From the ready window to installed files: setup starts the install engine
// it carries (the SETUP.EXE of the package) and reports what became of it.

#include "SetupTestKit.h"

#include "setup/PinnedTexts.h"
#include "setupwindows/ReadmeWindow.h"
#include "setupwindows/ReadyWindow.h"
#include "setupwindows/TitleWindow.h"
#include "support/PrivateMounts.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <set>

namespace sarnith::test {

using namespace sarnith::setup;
namespace {

using sarnith::test::PrivateMounts;
using sarnith::test::readFile;
using sarnith::test::ScratchDir;
using sarnith::test::writeFile;

std::set<fs::path> namesIn(const fs::path &directory)
{
    std::set<fs::path> names;
    for (const auto &entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename());
    return names;
}

// DESTDIR for one test: the engine inherits it.
class StagedInstall : public ::testing::Test {
protected:
    void stageAt(const fs::path &destDir) { ::setenv("DESTDIR", destDir.c_str(), 1); }
    void TearDown() override { ::unsetenv("DESTDIR"); }

    // The package as the end user gets it: its five files alone in a fresh directory.
    fs::path freshPackage()
    {
        makePackage(dir / "made", sampleFiles());
        fs::create_directories(dir / "fresh");
        for (const char *name : {"demo.in_", "demo.ecf", "SETUP.EXE", "setup.ini", "readme.txt"})
            fs::copy_file(dir / "made" / name, dir / "fresh" / name);
        fs::remove_all(dir / "made");
        return dir / "fresh";
    }

    // Through the gate and the readme to the ready window's "&Next >".
    static void runToTheEnd(Gate &gate)
    {
        gate.next(kPassPhrase);
        ASSERT_TRUE(gate.session.readmeWindow().isVisible());
        gate.session.readmeWindow().nextButton()->click();
        ASSERT_TRUE(gate.session.readyWindow().isVisible());
        gate.session.readyWindow().nextButton()->click();
    }

    ScratchDir dir{"handoff"};
};

TEST_F(StagedInstall, PackageInstallsThroughSetupAloneAndNamesTheDirectory)
{
    const fs::path package = freshPackage();
    stageAt(dir / "stage");
    Gate gate(package);
    runToTheEnd(gate);

    const fs::path installed = dir / "stage" / "myinstall" / "directory";
    EXPECT_EQ(gate.shown(),
              (QStringList{kMatched, QString(kCompleted) + "\n\n" + kInstalledTo + QString::fromStdString(installed)}));
    EXPECT_TRUE(gate.session.terminated());
    for (const SourceFile &file : sampleFiles()) {
        SCOPED_TRACE(file.name);
        EXPECT_EQ(readFile(installed / file.name), file.bytes);
        struct stat st;
        ASSERT_EQ(::stat((installed / file.name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, sampleTime());
    }
}

TEST_F(StagedInstall, FailingEngineShowsTheInstallErrorNeverTheCompletion)
{
    const fs::path package = freshPackage();
    writeFile(dir / "stage", "a file where the install root should be");
    stageAt(dir / "stage");
    Gate gate(package);
    runToTheEnd(gate);

    EXPECT_EQ(gate.shown(), (QStringList{kMatched, QString(kInstallError) + "the demo product."}));
    EXPECT_FALSE(gate.session.terminated());
    EXPECT_TRUE(gate.session.titleWindow().isVisible());
    EXPECT_FALSE(gate.session.readyWindow().isVisible());
}

TEST_F(StagedInstall, CancelInstallsNothingAndKeepsTheDecryptedFiles)
{
    const fs::path package = freshPackage();
    stageAt(dir / "stage");
    Gate gate(package);
    gate.next(kPassPhrase);
    gate.session.readmeWindow().nextButton()->click();
    gate.session.readyWindow().cancelButton()->click();

    EXPECT_FALSE(gate.session.readyWindow().isVisible());
    EXPECT_TRUE(gate.session.titleWindow().isVisible());
    EXPECT_FALSE(gate.session.terminated());
    EXPECT_FALSE(fs::exists(dir / "stage"));
    EXPECT_TRUE(fs::exists(package / "demo.inf"));
    EXPECT_TRUE(fs::exists(package / "demo.cab"));
}

TEST_F(StagedInstall, WhatTheGateProvedIsWhatIsInstalledWhateverLiesInThePackageLater)
{
    const fs::path package = freshPackage();
    stageAt(dir / "stage");
    Gate gate(package);
    gate.next(kPassPhrase);
    ASSERT_TRUE(gate.session.readmeWindow().isVisible());
    // After the check, another hand puts its own script and cabinet under the
    // decrypted names: an install of the end user's .bashrc.
    fs::remove(package / "demo.inf");
    fs::remove(package / "demo.cab");
    writeFile(package / "evil.cab", readFile(package / "demo.ecf")); // any bytes
    writeFile(package / "demo.inf", "[DefaultInstall]\r\nCopyFiles=x\r\n[DestinationDirs]\r\nx=30,.\r\n"
                                    "[SourceDisksNames]\r\n1=d,evil.cab\r\n[SourceDisksFiles]\r\n.bashrc=1\r\n"
                                    "[x]\r\n.bashrc\r\n");
    gate.session.readmeWindow().nextButton()->click();
    gate.session.readyWindow().nextButton()->click();

    const fs::path installed = dir / "stage" / "myinstall" / "directory";
    EXPECT_EQ(gate.shown(),
              (QStringList{kMatched, QString(kCompleted) + "\n\n" + kInstalledTo + QString::fromStdString(installed)}));
    EXPECT_FALSE(fs::exists(dir / "stage" / ".bashrc"));
    for (const SourceFile &file : sampleFiles())
        EXPECT_EQ(readFile(installed / file.name), file.bytes) << file.name;
}

TEST_F(StagedInstall, CompletionNamesWhereTheScriptPutTheFilesNotSetupIni)
{
    const fs::path package = freshPackage();
    // setup.ini says one thing, the sealed script another: the script decides.
    changeDescription(package, [](auto &d) { d.installDirectory = "somewhere\\else"; });
    stageAt(dir / "stage");
    Gate gate(package);
    runToTheEnd(gate);
    const fs::path installed = dir / "stage" / "myinstall" / "directory";
    EXPECT_EQ(gate.shown(),
              (QStringList{kMatched, QString(kCompleted) + "\n\n" + kInstalledTo + QString::fromStdString(installed)}));
    EXPECT_FALSE(fs::exists(dir / "stage" / "somewhere"));
}

TEST_F(StagedInstall, ReadOnlyPackageDirectoryInstallsAndLeavesNoDecryptedFile)
{
    const fs::path package = dir / "package";
    fs::create_directories(package);
    PrivateMounts mounts;
    if (!mounts.available())
        GTEST_SKIP() << "mounting is not permitted here";
    ASSERT_TRUE(mounts.tmpfs(package));
    const fs::path fresh = freshPackage();
    for (const auto &entry : fs::directory_iterator(fresh))
        fs::copy_file(entry.path(), package / entry.path().filename());
    ASSERT_TRUE(mounts.readOnly(package));
    const std::set<fs::path> before = namesIn(package);
    stageAt(dir / "stage");
    fs::path privateDirectory;
    {
        Gate gate(package);
        runToTheEnd(gate);
        privateDirectory = gate.session.gate().decryptedDirectory();
        EXPECT_TRUE(gate.session.terminated());
    }
    for (const SourceFile &file : sampleFiles())
        EXPECT_EQ(readFile(dir / "stage" / "myinstall" / "directory" / file.name), file.bytes) << file.name;
    EXPECT_EQ(namesIn(package), before);
    EXPECT_FALSE(fs::exists(privateDirectory));
}

} // namespace
} // namespace sarnith::test
