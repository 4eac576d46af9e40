// SETUP.EXE for Windows with its answers on standard input, under wine, on
// packages that sarnith-cli made on Linux: the terminal's dialogue and exit
// statuses, the files installed under DESTDIR byte for byte, and nothing
// installed after a wrong pass phrase, the end of the input or a script
// whose install directory climbs out of the install root.

#include "HeadlessWine.h"
#include "support/CabinetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

using namespace sarnith::test;
namespace fs = std::filesystem;

namespace {

const fs::path kBin = SARNITH_BIN_DIR;
const fs::path kWindowsSetup = SARNITH_WINDOWS_SETUP;

struct Package {
    fs::path folder;
    std::map<std::string, std::string> files; // name -> bytes
};

// A package made by sarnith-cli in `dir`/package, the files made in `dir`/source.
Package makePackage(const fs::path &dir, const std::string &phrase, const std::string &installDir)
{
    Package made{dir / "package",
                 {{"one.txt", textBytes(70000, 3)},
                  {"Gr\xc3\xbc\xc3\x9f"
                   "e.bin",
                   textBytes(1234, 4)}}};
    const fs::path source = dir / "source";
    fs::create_directories(source);
    fs::create_directories(made.folder);
    writeFile(made.folder / "readme.txt", "Read me.\r\nSecond line.\r\n");
    writeFile(source / "pass", phrase + "\n");
    std::string names;
    for (const auto &[name, bytes] : made.files) {
        writeFile(source / name, bytes);
        names += " " + shellQuote(name);
    }
    const CommandResult r = runCommand(shellQuote((kBin / "sarnith-cli").string()) + " package --name pkg --dir "
                                           + shellQuote(made.folder.string()) + " --install-dir "
                                           + shellQuote(installDir) + " --title 'Scripted' --pass-file pass -q" + names,
                                       source);
    // A package its own check refuses (a hostile one) is still written.
    EXPECT_TRUE(r.status == 0 || r.err.find("its files are kept as written") != std::string::npos) << r.output();
    return made;
}

// SETUP.EXE run in the package folder with `answers` on its input, DESTDIR
// set to `root`.
CommandResult runSetup(const Package &package, const fs::path &root, const std::string &answers)
{
    writeFile(package.folder.parent_path() / "answers", answers);
    return runCommand("DESTDIR=" + shellQuote(windowsPath(root)) + " " + shellQuote(SARNITH_WINE) + " "
                          + shellQuote(kWindowsSetup.string()) + " < ../answers",
                      package.folder);
}

// The package folder's names: nothing decrypted may lie there.
std::set<std::string> names(const fs::path &folder)
{
    std::set<std::string> found;
    for (const auto &entry : fs::directory_iterator(folder))
        found.insert(entry.path().filename().string());
    return found;
}

} // namespace

TEST(WindowsScriptedSetup, InstallsByteForByteWithTheLinuxDialogue)
{
    const char *const phrases[] = {
        "correct horse battery staple",
        "日本語のパスフレーズです、十六文字以上", // sealed on Linux, three bytes a character
    };
    for (const char *phrase : phrases) {
        SCOPED_TRACE(phrase);
        ScratchDir dir("winscripted");
        const Package package = makePackage(dir.path(), phrase, "myinstall\\directory");
        const std::set<std::string> before = names(package.folder);
        const fs::path root = dir / "root";
        const CommandResult r = runSetup(package, root, std::string(phrase) + "\r\nN\r\nN\r\n");
        ASSERT_EQ(r.status, 0) << r.output();
        std::map<std::string, std::string> expected;
        for (const auto &[name, bytes] : package.files)
            expected["myinstall/directory/" + name] = bytes;
        EXPECT_EQ(fileTree(root), expected);
        // The terminal's texts, in their order.
        const std::string out = r.out;
        const std::size_t title = out.find("Scripted");
        const std::size_t matched = out.find("Your Pass Phrase has matched.  Setup will now continue.");
        const std::size_t readme = out.find("Second line.");
        const std::size_t ready = out.find("Setup is ready to proceed with the installation.");
        const std::size_t done = out.find("Setup has completed successfully");
        const std::size_t where = out.find("Files installed to: " + windowsPath(root / "myinstall" / "directory"));
        EXPECT_TRUE(title < matched && matched < readme && readme < ready && ready < done && done < where) << out;
        EXPECT_EQ(names(package.folder), before);
    }
}

TEST(WindowsScriptedSetup, InstallsNothingWhenItMustNot)
{
    const std::string phrase = "Grüße aus Köln, schön früh";
    struct Case {
        const char *what;
        std::string installDir;
        std::string answers;
        int status;
        const char *message; // on standard error
    };
    const Case cases[] = {
        {"a wrong pass phrase", "app", "Grüsse aus Koeln, schoen frueh\r\nN\r\nN\r\n", 1,
         "Sorry, you entered an inccorect pass phrase."},
        {"the end of the input at the pass phrase", "app", "", 2, ""},
        {"the end of the input at the ready window", "app", phrase + "\r\nN\r\n", 2, ""},
        {"Cancel at the ready window", "app", phrase + "\r\nN\r\nC\r\n", 2, ""},
        {"an install directory climbing out of the root", "..\\..\\escaped", phrase + "\r\nN\r\nN\r\n", 1,
         "climbs out of the install root"},
        {"a device for a folder", "app\\con", phrase + "\r\nN\r\nN\r\n", 1, "keeps the name for a device"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir("winscripted-refusal");
        const Package package = makePackage(dir.path(), phrase, c.installDir);
        const std::set<std::string> before = names(package.folder);
        const fs::path root = dir / "deep" / "root";
        fs::create_directories(root);
        const CommandResult r = runSetup(package, root, c.answers);
        EXPECT_EQ(r.status, c.status) << r.output();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.output();
        EXPECT_EQ(r.out.find("Setup has completed successfully"), std::string::npos) << r.out;
        // Nothing anywhere in the scratch folder but what was there.
        EXPECT_TRUE(fs::is_empty(root));
        EXPECT_FALSE(fs::exists(dir / "escaped"));
        EXPECT_FALSE(fs::exists(dir / "deep" / "escaped"));
        EXPECT_EQ(names(package.folder), before);
    }
}
