// sarnith-cli package refuses, before anything is written, every name the
// setup script could not carry as written; names that are fine go through.

#include "support/CabinetTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using sarnith::test::CommandResult;
using sarnith::test::runCommand;
using sarnith::test::ScratchDir;
using sarnith::test::shellQuote;
using sarnith::test::writeFile;

const std::string kCli = std::string(SARNITH_BIN_DIR) + "/sarnith-cli";

TEST(PackageCommand, RefusesNamesTheScriptCannotCarryAndWritesNothing)
{
    const struct {
        const char *what;
        std::vector<std::string> files; // made in their own folders when the names repeat
        std::string options;
        const char *reason;
    } cases[] = {
        {"a line break that would start a section", {"evil.sh\r\n[DefaultInstall]"}, "", "a control character"},
        {"a tab", {"tab\tname.txt"}, "", "a control character"},
        {"a comma", {"a,b.txt"}, "", "the character ,"},
        {"a semicolon", {"a;b.txt"}, "", "the character ;"},
        {"an equals sign", {"a=b.txt"}, "", "the character ="},
        {"a double quote", {"a\"b.txt"}, "", "the character \""},
        {"an opening bracket", {"[a.txt"}, "", "the character ["},
        {"a closing bracket", {"a].txt"}, "", "the character ]"},
        {"a leading blank", {" a.txt"}, "", "begins with a blank"},
        {"a trailing blank", {"a.txt "}, "", "ends with a blank"},
        {"two files of one name from two folders", {"one/same.txt", "two/same.txt"}, "", "the same name"},
        {"names differing only in case", {"one/Same.txt", "two/same.TXT"}, "", "the same name"},
        {"a package name with a bracket", {"a.txt"}, "--name 'p[1]'", "the package name cannot be used"},
        {"an install directory with a semicolon",
         {"a.txt"},
         "--install-dir 'my;dir'",
         "the install directory cannot be used"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir("package-refusal");
        writeFile(dir / "pass", "correct horse battery staple\n");
        std::string operands;
        for (const std::string &file : c.files) {
            fs::create_directories((dir / file).parent_path());
            writeFile(dir / file, "data");
            operands += " " + shellQuote(file);
        }
        fs::create_directory(dir / "out");
        const std::string options =
            c.options.find("--name") == std::string::npos ? "--name pkg " + c.options : c.options;
        const CommandResult result =
            runCommand(shellQuote(kCli) + " package " + options + " --dir out --pass-file pass" + operands, dir.path());
        EXPECT_EQ(result.status, 1) << result.output();
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        // One message, its name on one line: no line of its own for the injected text.
        EXPECT_EQ(result.err.find("\n[DefaultInstall]"), std::string::npos) << result.err;
        EXPECT_TRUE(fs::is_empty(dir / "out"));
    }
}

TEST(PackageCommand, NamesThatAreFineAreWrittenAsTheyAre)
{
#ifdef SARNITH_NO_SETUP_IMAGE
    GTEST_SKIP() << "this build carries no SETUP.EXE to write";
#endif
    ScratchDir dir("package-fine");
    writeFile(dir / "pass", "correct horse battery staple\n");
    for (const char *name : {"read me.txt", "caf\xc3\xa9.txt", "x(1)!.txt"})
        writeFile(dir / name, "data");
    fs::create_directory(dir / "out");
    writeFile(dir / "out" / "readme.txt", "Read me.\n");
    const CommandResult result = runCommand(shellQuote(kCli)
                                                + " package --name pkg --dir out --pass-file pass -q "
                                                  "'read me.txt' 'caf\xc3\xa9.txt' 'x(1)!.txt'",
                                            dir.path());
    ASSERT_EQ(result.status, 0) << result.output();
    const std::string script = sarnith::test::readFile(dir / "out" / "pkg.inf");
    for (const char *line : {"x(1)!.txt=1\r\n", "caf\xc3\xa9.txt=1\r\n", "read me.txt=1\r\n", "\r\nx(1)!.txt\r\n",
                             "\r\ncaf\xc3\xa9.txt\r\n", "\r\nread me.txt\r\n"})
        EXPECT_NE(script.find(line), std::string::npos) << line;
}

TEST(PackageCommand, AnLzxPackagePassesTheCheckAndInstalls)
{
#ifdef SARNITH_NO_SETUP_IMAGE
    GTEST_SKIP() << "this build carries no SETUP.EXE to write";
#endif
    ScratchDir dir("package-lzx");
    writeFile(dir / "pass", "correct horse battery staple\n");
    writeFile(dir / "a.txt", sarnith::test::textBytes(200000, 4));
    writeFile(dir / "b.bin", sarnith::test::noiseBytes(50001, 5));
    fs::create_directory(dir / "out");
    writeFile(dir / "out" / "readme.txt", "Read me.\n");
    const CommandResult made = runCommand(
        shellQuote(kCli) + " package --name pkg --dir out --pass-file pass -q --compression lzx:17 a.txt b.bin",
        dir.path());
    ASSERT_EQ(made.status, 0) << made.output(); // the package's last step is verify's check
    const std::string cabinet = sarnith::test::readFile(dir / "out" / "pkg.cab");
    EXPECT_EQ(static_cast<unsigned char>(cabinet[42]) | static_cast<unsigned char>(cabinet[43]) << 8, 0x1103);

    // The install engine takes the files from the LZX folder.
    const CommandResult installed = runCommand(
        "DESTDIR=" + shellQuote((dir / "root").string()) + " " + shellQuote(kCli) + " install out/pkg.inf", dir.path());
    ASSERT_EQ(installed.status, 0) << installed.output();
    std::size_t found = 0;
    for (const auto &entry : fs::recursive_directory_iterator(dir / "root")) {
        const std::string name = entry.path().filename().string();
        if (name == "a.txt" || name == "b.bin") {
            ++found;
            EXPECT_EQ(sarnith::test::readFile(entry.path()), sarnith::test::readFile(dir / name)) << name;
        }
    }
    EXPECT_EQ(found, 2u);
}

} // namespace
