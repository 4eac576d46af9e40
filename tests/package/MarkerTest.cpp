// The marker check that proves a pass phrase, and the sealing of a script
// that it checks.

#include "package/Marker.h"
#include "crypto/FileCipher.h"
#include "package/PackageFiles.h"
#include "package/ResourceWriter.h"
#include "package/Sealing.h"
#include "package/SetupScript.h"
#include "platform/IoError.h"
#include "support/FailingWrites.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace sarnith;
using namespace sarnith::package;
using sarnith::crypto::decryptFile;
using sarnith::test::readFile;
using sarnith::test::ScratchDir;
using sarnith::test::writeFile;

namespace {

enum class Outcome {
    Equal,
    NotEqual,
    NoLine
};

Outcome check(const std::string &path)
{
    try {
        return checkMarkerLine(path) ? Outcome::Equal : Outcome::NotEqual;
    } catch (const NoScriptLine &) {
        return Outcome::NoLine;
    }
}

} // namespace

TEST(Marker, IsOneCommentLineNamingTheProgramAndVersion)
{
    const std::string marker = kMarkerLine;
    EXPECT_EQ(marker.rfind("; ", 0), 0u);
    EXPECT_NE(marker.find("Sarnith"), std::string::npos);
    EXPECT_NE(marker.find("6.0"), std::string::npos);
    EXPECT_NE(marker.back(), ' ');
    for (unsigned char c : marker)
        EXPECT_TRUE(c >= 0x20 && c < 0x7f);
}

TEST(Marker, CheckComparesTheFirstLineExactly)
{
    const std::string m = kMarkerLine;
    std::string upper = m;
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const struct {
        const char *row;
        std::string text;
        Outcome outcome;
    } rows[] = {
        {"CR LF", m + "\r\nmore\r\n", Outcome::Equal},
        {"LF", m + "\nmore", Outcome::Equal},
        {"CR", m + "\rmore", Outcome::Equal},
        {"alone, no line end", m, Outcome::Equal},
        {"zero bytes after the last line", m + "\r\n; x\r\n" + std::string(7, '\0'), Outcome::Equal},
        {"zero byte ends the line", m + std::string(3, '\0') + "junk", Outcome::Equal},
        {"trailing blank", m + " \r\n", Outcome::NotEqual},
        {"other case", upper + "\r\n", Outcome::NotEqual},
        {"one character short", m.substr(0, m.size() - 1) + "\r\n", Outcome::NotEqual},
        {"leading blank", " " + m + "\r\n", Outcome::NotEqual},
        {"empty first line", "\r\n" + m + "\r\n", Outcome::NotEqual},
        {"garbage", std::string("\x91\x07\xfe\x33", 4) + m, Outcome::NotEqual},
        {"empty file", "", Outcome::NoLine},
        {"zero byte first", std::string(1, '\0') + m, Outcome::NoLine},
    };
    ScratchDir dir;
    const std::string path = dir / "app.inf";
    for (const auto &row : rows) {
        writeFile(path, row.text);
        EXPECT_EQ(check(path), row.outcome) << row.row;
    }
    EXPECT_THROW(checkMarkerLine(dir / "absent.inf"), platform::IoError);
}

TEST(Sealing, TheDecryptedScriptPassesTheCheckOnlyUnderItsPassPhrase)
{
    ScratchDir dir;
    const std::string pass = "sixteen chars ok";
    const std::string script = packagePath(dir.path(), "app.new", kScriptExt);
    saveSetupScript(composeSetupScript("app.new", "apps", {"a.txt"}), script);
    const std::string original = readFile(script);

    EXPECT_EQ(sealSetupScript(dir.path(), "app.new", pass), script);
    const std::string sealed = dir / "app.new.in_";
    EXPECT_EQ(readFile(script), original);
    EXPECT_EQ(fs::file_size(sealed), (original.size() + 7) / 8 * 8);

    const std::string opened = dir / "opened" / "app.new.inf";
    fs::create_directory(dir / "opened");
    decryptFile(sealed, opened, pass);
    EXPECT_TRUE(checkMarkerLine(opened));
    decryptFile(sealed, opened, "sixteen chars OK");
    EXPECT_FALSE(checkMarkerLine(opened));

    fs::remove(script);
    EXPECT_THROW(sealSetupScript(dir.path(), "app.new", pass), platform::IoError);
}

TEST(ResourceWriter, WritesAnExecutableCopyOrNothing)
{
    ScratchDir dir;
    const std::vector<unsigned char> image = {0x7f, 'E', 'L', 'F', 0, 1, 2, 3, 0xff};
    const std::string target = dir / "SETUP.EXE";
    writeFile(target, "an older setup program, longer than the new one");
    ::chmod(target.c_str(), 0600);
    ASSERT_TRUE(writeResourceFile(image, target));
    EXPECT_EQ(readFile(target), std::string(image.begin(), image.end()));
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0755));

    EXPECT_FALSE(writeResourceFile({}, target)) << "an empty resource";
    EXPECT_EQ(readFile(target).size(), image.size());
    EXPECT_FALSE(writeResourceFile(image, dir / "missing" / "SETUP.EXE"));
    fs::create_directory(dir / "taken");
    EXPECT_FALSE(writeResourceFile(image, dir / "taken"));

    // Cut short: no partial file remains.
    const std::vector<unsigned char> large(64 * 1024, 0x5a);
    const std::string fresh = dir / "fresh" / "SETUP.EXE";
    fs::create_directory(dir / "fresh");
    EXPECT_EQ(test::underFileSizeLimit(1000, [&] { return writeResourceFile(large, fresh) ? 1 : 0; }), 0);
    EXPECT_TRUE(fs::is_empty(dir / "fresh"));
}
