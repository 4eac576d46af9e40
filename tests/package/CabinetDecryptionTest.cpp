// Decryption that never destroys a cabinet: a plain cabinet given as input,
// and a wrong pass phrase over an existing cabinet, are refused with every
// file left byte for byte as it was; everything else decrypts as before.

#include "support/HandCabinets.h"
#include "support/TestSupport.h"

#include "crypto/FileCipher.h"
#include "package/CabinetDecryption.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using sarnith::package::decryptCabinetFile;
using sarnith::package::DecryptionRefusal;
using sarnith::test::readFile;
using sarnith::test::ScratchDir;
using sarnith::test::writeFile;

const std::string kPhrase = "correct horse battery staple";
const std::string kOther = "another pass phrase entirely";

std::string sampleCabinet()
{
    return sarnith::test::handCabinet(
        {{"a.txt", sarnith::test::sampleBytes(3000, 1)}, {"b.bin", sarnith::test::sampleBytes(70, 2)}});
}

std::string zeroPadded(std::string bytes)
{
    bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
    return bytes;
}

class CabinetDecryption : public ::testing::Test {
protected:
    std::string path(const std::string &name) const { return (dir / name).string(); }
    // `plain` encrypted under `phrase` into `name`.
    void encrypted(const std::string &name, const std::string &plain, const std::string &phrase)
    {
        writeFile(dir / "plain.tmp", plain);
        sarnith::crypto::encryptFile(path("plain.tmp"), path(name), phrase);
        fs::remove(dir / "plain.tmp");
    }
    std::size_t entries() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
    }

    ScratchDir dir{"decrypt"};
};

// A cabinet is known by its header: one cut short (an interrupted download)
// is somebody's cabinet as much as a whole one.
TEST_F(CabinetDecryption, PlainCabinetIsRefusedBeforeAnythingIsWritten)
{
    const std::string whole = sampleCabinet();
    const std::pair<const char *, std::string> inputs[] = {
        {"whole", whole},
        {"cut short by one byte", whole.substr(0, whole.size() - 1)},
        {"its header alone", whole.substr(0, 36)},
    };
    for (const auto &[label, cabinet] : inputs) {
        SCOPED_TRACE(label);
        // As its own output (the dialog's in-place case) and towards another name.
        for (const char *output : {"pkg.cab", "other.cab"}) {
            writeFile(dir / "pkg.cab", cabinet);
            try {
                decryptCabinetFile(path("pkg.cab"), path(output), kPhrase);
                FAIL() << "a plain cabinet was decrypted into " << output;
            } catch (const DecryptionRefusal &e) {
                EXPECT_EQ(e.kind(), DecryptionRefusal::Kind::InputIsCabinet);
                EXPECT_EQ(std::string(e.what()), path("pkg.cab") + " is already a cabinet; it is not encrypted");
            }
            EXPECT_EQ(readFile(dir / "pkg.cab"), cabinet);
            EXPECT_EQ(entries(), 1u) << "nothing else may appear beside it";
        }
    }
}

TEST_F(CabinetDecryption, ResultThatIsNoCabinetNeverReplacesOne)
{
    const std::string cabinet = sampleCabinet();
    encrypted("wrong.ecf", cabinet, kOther);                // sealed under another phrase
    encrypted("text.ecf", std::string(5000, 'x'), kPhrase); // a right phrase, but no cabinet inside
    const std::string whole = sarnith::test::handCabinet({{"old.txt", "an older cabinet"}});
    for (const char *input : {"wrong.ecf", "text.ecf"})
        for (const std::string &older : {whole, whole.substr(0, whole.size() - 1)}) {
            SCOPED_TRACE(std::string(input) + (older == whole ? " over a whole cabinet" : " over a cabinet cut short"));
            writeFile(dir / "pkg.cab", older);
            ::chmod(path("pkg.cab").c_str(), 0640);
            const std::string ecf = readFile(dir / input);
            try {
                decryptCabinetFile(path(input), path("pkg.cab"), kPhrase);
                FAIL() << "the older cabinet was replaced";
            } catch (const DecryptionRefusal &e) {
                EXPECT_EQ(e.kind(), DecryptionRefusal::Kind::ResultIsNoCabinet);
                EXPECT_EQ(e.path(), path("pkg.cab"));
                EXPECT_NE(std::string(e.what()).find("does not decrypt to a cabinet under this pass phrase"),
                          std::string::npos);
            }
            EXPECT_EQ(readFile(dir / "pkg.cab"), older);
            EXPECT_EQ(readFile(dir / input), ecf);
            EXPECT_EQ(entries(), 3u) << "no temporary file may stay";
        }
}

TEST_F(CabinetDecryption, OtherDecryptionsWorkAsBefore)
{
    const std::string cabinet = sampleCabinet();
    encrypted("pkg.ecf", cabinet, kPhrase);

    // The right pass phrase replaces an existing cabinet, keeping its permissions.
    writeFile(dir / "pkg.cab", sarnith::test::handCabinet({{"old.txt", "an older cabinet"}}));
    ::chmod(path("pkg.cab").c_str(), 0604);
    decryptCabinetFile(path("pkg.ecf"), path("pkg.cab"), kPhrase);
    EXPECT_EQ(readFile(dir / "pkg.cab"), zeroPadded(cabinet));
    struct stat st {};
    ASSERT_EQ(::stat(path("pkg.cab").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);

    // With no cabinet in the way a wrong pass phrase is not detected: any file can be encrypted.
    fs::remove(dir / "pkg.cab");
    decryptCabinetFile(path("pkg.ecf"), path("pkg.cab"), kOther);
    EXPECT_EQ(fs::file_size(dir / "pkg.cab"), zeroPadded(cabinet).size());
    EXPECT_NE(readFile(dir / "pkg.cab"), zeroPadded(cabinet));
    // ... and a file that is not a cabinet is replaced by whatever comes out.
    writeFile(dir / "pkg.cab", "some notes, not a cabinet");
    decryptCabinetFile(path("pkg.ecf"), path("pkg.cab"), kOther);
    EXPECT_EQ(fs::file_size(dir / "pkg.cab"), zeroPadded(cabinet).size());

    // An encrypted file named .cab is decrypted in place.
    encrypted("self.cab", "plain text of any kind", kPhrase);
    decryptCabinetFile(path("self.cab"), path("self.cab"), kPhrase);
    EXPECT_EQ(readFile(dir / "self.cab"), zeroPadded("plain text of any kind"));
}

// What the caller is told of a finished decryption: whether its result reads
// as a whole cabinet, and a warning when an input named .ecf (in any case)
// gave something else.
TEST_F(CabinetDecryption, ResultsThatAreNoCabinetAreNamed)
{
    const std::string cabinet = sampleCabinet();
    const struct {
        const char *label;
        std::string plain;
        const char *input;
        const char *phrase;
        bool cabinet;
        bool warns;
    } cases[] = {
        {"a cabinet under its pass phrase", cabinet, "pkg.ecf", kPhrase.c_str(), true, false},
        {"a cabinet under another", cabinet, "pkg.ecf", kOther.c_str(), false, true},
        {"the name in capitals", cabinet, "PKG.ECF", kOther.c_str(), false, true},
        {"a cabinet cut short", cabinet.substr(0, cabinet.size() - 9), "cut.ecf", kPhrase.c_str(), false, true},
        {"an encrypted text", "plain text", "notes.ecf", kPhrase.c_str(), false, true},
        {"not named .ecf", "plain text", "notes.enc", kPhrase.c_str(), false, false},
        {"named ecf without its dot", "plain text", "notesecf", kPhrase.c_str(), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        encrypted(c.input, c.plain, kPhrase);
        const auto result = decryptCabinetFile(path(c.input), path("out.cab"), c.phrase);
        EXPECT_EQ(result.readsAsCabinet, c.cabinet);
        const auto warning = sarnith::package::decryptionWarning(path(c.input), path("out.cab"), result);
        EXPECT_EQ(warning.has_value(), c.warns);
        if (warning) {
            EXPECT_EQ(warning->rfind(path("out.cab") + " does not read as a cabinet", 0), 0u) << *warning;
        }
        EXPECT_TRUE(fs::exists(dir / "out.cab")) << "the result is kept";
        fs::remove(dir / "out.cab");
        fs::remove(dir / c.input);
    }
}

} // namespace
