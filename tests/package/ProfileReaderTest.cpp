// The profile-string reader's rules, one row per rule, and the writer's
// placement of keys.

#include "package/ProfileStrings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace sarnith::package;
using sarnith::test::readFile;
using sarnith::test::ScratchDir;
using sarnith::test::writeFile;

TEST(ProfileReader, FollowsThePlatformRules)
{
    const std::string longValue(3000, 'v');
    // 1022 ASCII bytes, then a two-byte character across the 1023-byte cut.
    const std::string acrossCut = std::string(1022, 'u') + "\xc3\xa9" + "tail";
    const struct {
        const char *rule;
        std::string file;
        std::optional<std::string> a1;
    } rows[] = {
        {"plain", "[General]\r\na1=Title\r\n", "Title"},
        {"LF line ends", "[General]\na1=Title\n", "Title"},
        {"no end on the last line", "[General]\r\na1=Title", "Title"},
        {"section name in other case", "[gEnErAl]\r\na1=Title\r\n", "Title"},
        {"key name in other case", "[General]\r\nA1=Title\r\n", "Title"},
        {"blanks around names and value", "  [ General ]  \r\n  a1 \t=  Two words \t \r\n", "Two words"},
        {"matching quotes removed", "[General]\r\na1=\"  Quoted  \"\r\n", "  Quoted  "},
        {"quotes after blanks", "[General]\r\na1=  \"Quoted\"  \r\n", "Quoted"},
        {"one quote kept", "[General]\r\na1=\"Half\r\n", "\"Half"},
        {"lone quote kept", "[General]\r\na1=\"\r\n", "\""},
        {"single quotes kept", "[General]\r\na1='x'\r\n", "'x'"},
        {"first key wins", "[General]\r\na1=First\r\na1=Second\r\n", "First"},
        {"first key wins across sections", "[General]\r\na1=First\r\n[General]\r\na1=Second\r\n", "First"},
        {"empty value is present", "[General]\r\na1=\r\n", ""},
        {"only blanks is empty", "[General]\r\na1=   \r\n", ""},
        {"'=' inside the value", "[General]\r\na1=x=y\r\n", "x=y"},
        {"other section ignored", "[Other]\r\na1=No\r\n[General]\r\na2=x\r\n", std::nullopt},
        {"key before any section", "a1=No\r\n[General]\r\n", std::nullopt},
        {"similar key", "[General]\r\na10=No\r\na=No\r\n", std::nullopt},
        {"line without '='", "[General]\r\na1\r\n", std::nullopt},
        {"empty file", "", std::nullopt},
        {"value cut to 1023 bytes", "[General]\r\na1=" + longValue + "\r\n", longValue.substr(0, 1023)},
        {"quoted long value", "[General]\r\na1=\"" + longValue + "\"\r\n", longValue.substr(0, 1023)},
        {"cut before a split character", "[General]\r\na1=" + acrossCut + "\r\n", acrossCut.substr(0, 1022)},
        {"blanks before a long value", "[General]\r\na1=" + std::string(5000, ' ') + "x\r\n", "x"},
        {"long line before the key", "[General]\r\nz=" + std::string(100000, 'z') + "\r\na1=ok\r\n", "ok"},
    };
    ScratchDir dir;
    const std::string path = dir / "setup.ini";
    for (const auto &row : rows) {
        writeFile(path, row.file);
        EXPECT_EQ(readProfileStrings(path, "General", {"a1"}).front(), row.a1) << row.rule;
    }
}

TEST(ProfileReader, AMissingOrUnreadableFileGivesTheDefault)
{
    ScratchDir dir;
    fs::create_directory(dir / "a directory");
    for (const fs::path &path : {dir / "absent.ini", dir / "a directory"})
        EXPECT_EQ(readProfileString(path, "General", "a1", "Secure Setup"), "Secure Setup") << path;
}

TEST(ProfileWriter, ReplacesAKeyOrAddsItAtTheEndOfItsSection)
{
    ScratchDir dir;
    const std::string path = dir / "x.ini";
    writeFile(path, "[General]\na1=old\n\n[Other]\nb=1\n");
    writeProfileString(path, "general", "A1", "new");
    writeProfileString(path, "General", "a2", "two");
    writeProfileString(path, "Third", "c", "3");
    EXPECT_EQ(readFile(path), "[General]\r\nA1=new\r\na2=two\r\n\r\n[Other]\r\nb=1\r\n[Third]\r\nc=3\r\n");
}
