#include "support/CryptoTestSupport.h"
#include "support/TestSupport.h"

#include "crypto/FileCipher.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace sarnith::test;
using sarnith::test::CommandResult;
using sarnith::test::runProgram;

namespace {

class Cli : public TempDirTest {
protected:
    CommandResult cli(std::vector<std::string> args, std::uint64_t fileSizeLimit = 0)
    {
        args.insert(args.begin(), std::string(SARNITH_BIN_DIR) + "/sarnith-cli");
        return runProgram(args, dir, fileSizeLimit);
    }
    std::string passFile(const std::string &line)
    {
        writeAll(dir / "pass.txt", Bytes(line.begin(), line.end()));
        return path("pass.txt");
    }
    // DIR/NAME.cab of 9,000 random bytes and DIR/NAME.ecf sealed from it with
    // the pass file `pass`.
    void sealCabinet(std::mt19937 &rng, const std::string &name, const std::string &pass)
    {
        writeAll(dir / "data.bin", randomBytes(rng, 9000));
        ASSERT_EQ(cli({"compress", "-q", "--name", name, "--dir", dir.string(), path("data.bin")}).status, 0);
        ASSERT_EQ(cli({"encrypt", "--pass-file", pass, path(name + ".cab")}).status, 0);
    }
};

const std::string kPhrase = "correct horse battery staple";

} // namespace

TEST_F(Cli, EncryptAndDecryptRoundTrip)
{
    std::mt19937 rng(21);
    // A cabinet, as a decryption of an .ecf is expected to give.
    writeAll(dir / "data.bin", randomBytes(rng, 5000));
    ASSERT_EQ(cli({"compress", "-q", "--name", "pkg", "--dir", dir.string(), path("data.bin")}).status, 0);
    const Bytes data = readAll(dir / "pkg.cab");
    // A CR LF line end is not part of the pass phrase.
    const std::string pass = passFile(kPhrase + "\r\nsecond line\n");

    CommandResult r = cli({"encrypt", "--pass-file", pass, path("pkg.cab")});
    ASSERT_EQ(r.status, 0) << r.err;
    sarnith::crypto::encryptFile(path("pkg.cab"), path("expected.ecf"), kPhrase);
    EXPECT_EQ(readAll(dir / "pkg.ecf"), readAll(dir / "expected.ecf"));

    fs::remove(dir / "pkg.cab");
    r = cli({"decrypt", "--pass-file=" + pass, path("pkg.ecf")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readAll(dir / "pkg.cab"), zeroPadded(data));
    EXPECT_EQ(r.out.find(kPhrase), std::string::npos);
    EXPECT_EQ(r.err.find(kPhrase), std::string::npos);

    // A name without an extension gets one; so does a name whose only dot is in a directory.
    fs::create_directory(dir / "out.d");
    writeAll(dir / "out.d" / "pkg", data);
    ASSERT_EQ(cli({"encrypt", "--pass-file", pass, path("out.d/pkg")}).status, 0);
    EXPECT_EQ(readAll(dir / "out.d" / "pkg.ecf"), readAll(dir / "expected.ecf"));
    // A name that already has the extension is its own output: transformed in place.
    writeAll(dir / "self.ecf", data);
    ASSERT_EQ(cli({"encrypt", "--pass-file", pass, path("self.ecf")}).status, 0);
    EXPECT_EQ(readAll(dir / "self.ecf"), readAll(dir / "expected.ecf"));
}

TEST_F(Cli, PassPhraseLengthIsCountedInCharacters)
{
    writeAll(dir / "pkg.cab", Bytes(64, 1));
    // The rule, not the dialog's request for more text in a field.
    CommandResult r = cli({"encrypt", "--pass-file", passFile("fifteen chars!!\n"), path("pkg.cab")});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err, "The Pass Phrase must hold 16 to 56 Characters, not 15.\n");
    EXPECT_FALSE(fs::exists(dir / "pkg.ecf"));

    // 16 characters of two bytes each: long enough, although 32 bytes.
    std::string accented;
    for (int i = 0; i < 16; ++i)
        accented += "\xC3\xA9";
    r = cli({"encrypt", "--pass-file", passFile(accented), path("pkg.cab")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "pkg.ecf"));

    r = cli({"encrypt", "--pass-file", passFile(std::string(57, 'x')), path("pkg.cab")});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("too long"), std::string::npos) << r.err;
    EXPECT_EQ(cli({"encrypt", "--pass-file", passFile(std::string(56, 'x')), path("pkg.cab")}).status, 0);

    // Never from the command line, and not silently from a non-terminal stdin.
    r = cli({"encrypt", path("pkg.cab")});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("--pass-file"), std::string::npos);
}

TEST_F(Cli, FailuresPrintTheDialogsText)
{
    const std::string pass = passFile(kPhrase);
    const std::string missing = path("missing.cab");
    CommandResult r = cli({"encrypt", "--pass-file", pass, missing});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("An error occured while trying to Encrypt " + missing
                              + ".  Please check that all parameters are correct and try again.\n",
                          0),
              0u)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "missing.ecf"));

    r = cli({"decrypt", "--pass-file", pass, path("missing.ecf")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("An error occured while trying to Decrypt " + path("missing.ecf")
                              + ".  Please check that all parameters are correct and try again.\n",
                          0),
              0u)
        << r.err;

    // A pass phrase file that is missing or empty: a clear message and no output.
    writeAll(dir / "pkg.cab", Bytes(16, 2));
    r = cli({"encrypt", "--pass-file", path("no-such-pass.txt"), path("pkg.cab")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot read the pass phrase file " + path("no-such-pass.txt") + ": File not found"),
              std::string::npos)
        << r.err;
    r = cli({"encrypt", "--pass-file", passFile(""), path("pkg.cab")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("must hold 16 to 56 Characters, not 0"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "pkg.ecf"));

    r = cli({"encrypt", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--pass-file"), std::string::npos);
}

// A plain cabinet given to decrypt, and an existing cabinet that a wrong pass
// phrase would replace, stay byte for byte as they were.
TEST_F(Cli, DecryptionNeverDestroysACabinet)
{
    std::mt19937 rng(20);
    const std::string pass = passFile(kPhrase);
    ASSERT_NO_FATAL_FAILURE(sealCabinet(rng, "pkg", pass));
    const Bytes cabinet = readAll(dir / "pkg.cab");
    const Bytes encrypted = readAll(dir / "pkg.ecf");

    CommandResult r = cli({"decrypt", "--pass-file", pass, path("pkg.cab")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, path("pkg.cab") + " is already a cabinet; it is not encrypted\n");
    EXPECT_EQ(readAll(dir / "pkg.cab"), cabinet);

    r = cli({"decrypt", "--pass-file", passFile("not the pass phrase it was sealed with"), path("pkg.ecf")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("An error occured while trying to Decrypt " + path("pkg.ecf"), 0), 0u) << r.err;
    EXPECT_NE(r.err.find("does not decrypt to a cabinet under this pass phrase"), std::string::npos) << r.err;
    EXPECT_EQ(readAll(dir / "pkg.cab"), cabinet);
    EXPECT_EQ(readAll(dir / "pkg.ecf"), encrypted);

    r = cli({"decrypt", "--pass-file", passFile(kPhrase), path("pkg.ecf")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readAll(dir / "pkg.cab"), zeroPadded(cabinet));
}

// Whatever stands at the output (a symbolic link, another name of some file)
// is replaced by a new file, never written through: the file it led to keeps
// its bytes, in place runs included.
TEST_F(Cli, OutputsReplaceLinksInsteadOfWritingThroughThem)
{
    std::mt19937 rng(23);
    writeAll(dir / "data.bin", randomBytes(rng, 3000));
    ASSERT_EQ(cli({"compress", "-q", "--name", "plain", "--dir", dir.string(), path("data.bin")}).status, 0);
    const Bytes data = readAll(dir / "plain.cab");
    const std::string pass = passFile(kPhrase);
    sarnith::crypto::encryptFile(path("plain.cab"), path("expected.ecf"), kPhrase);
    const Bytes victim(100, 'v');

    const struct {
        const char *label;
        const char *command;
        const char *input;  // holds `data`, or its encryption for decrypt
        const char *output; // what the run writes
        bool hardLink;      // else a symbolic link
    } cases[] = {
        {"encrypt over a symbolic link", "encrypt", "pkg.cab", "pkg.ecf", false},
        {"encrypt over a hard link", "encrypt", "pkg.cab", "pkg.ecf", true},
        {"decrypt over a symbolic link", "decrypt", "pkg.ecf", "pkg.cab", false},
        {"decrypt over a hard link", "decrypt", "pkg.ecf", "pkg.cab", true},
        {"encrypt in place, the input a hard link", "encrypt", "self.ecf", "self.ecf", true},
        {"decrypt in place, the input a symbolic link", "decrypt", "self.cab", "self.cab", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const bool decrypting = std::string(c.command) == "decrypt";
        const Bytes input = decrypting ? readAll(dir / "expected.ecf") : data;
        const Bytes expected = decrypting ? zeroPadded(data) : readAll(dir / "expected.ecf");
        for (const char *name : {"victim", c.input, c.output})
            fs::remove(dir / name);
        if (std::string(c.input) == c.output) {
            // The input itself is the link: the file it names is read, the link replaced.
            writeAll(dir / "victim", input);
            if (c.hardLink)
                fs::create_hard_link(dir / "victim", dir / c.output);
            else
                fs::create_symlink(dir / "victim", dir / c.output);
            CommandResult r = cli({c.command, "--pass-file", pass, path(c.input)});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(readAll(dir / "victim"), input);
        } else {
            writeAll(dir / "victim", victim);
            writeAll(dir / c.input, input);
            if (c.hardLink)
                fs::create_hard_link(dir / "victim", dir / c.output);
            else
                fs::create_symlink(dir / "victim", dir / c.output);
            CommandResult r = cli({c.command, "--pass-file", pass, path(c.input)});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(readAll(dir / "victim"), victim);
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / c.output)));
        EXPECT_EQ(fs::hard_link_count(dir / c.output), 1u);
        EXPECT_EQ(readAll(dir / c.output), expected);
    }
}

// A cabinet is known by its header, not by a size that fits: one cut short
// (an interrupted download) is neither decrypted in place nor replaced by
// what a wrong pass phrase gives.
TEST_F(Cli, CabinetsCutShortAreProtectedToo)
{
    std::mt19937 rng(24);
    const std::string pass = passFile(kPhrase);
    ASSERT_NO_FATAL_FAILURE(sealCabinet(rng, "full", pass));
    const Bytes cabinet = readAll(dir / "full.cab");
    const Bytes encrypted = readAll(dir / "full.ecf");
    const Bytes cut(cabinet.begin(), cabinet.end() - 1);
    const Bytes headerOnly(cabinet.begin(), cabinet.begin() + 36);

    const struct {
        const char *label;
        Bytes kept; // written to pkg.cab
        bool asInput;
    } cases[] = {
        {"cut short by one byte, given to decrypt", cut, true},
        {"its header alone, given to decrypt", headerOnly, true},
        {"cut short by one byte, at the output of a wrong pass phrase", cut, false},
        {"its header alone, at the output of a wrong pass phrase", headerOnly, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        writeAll(dir / "pkg.cab", c.kept);
        writeAll(dir / "pkg.ecf", encrypted);
        CommandResult r;
        if (c.asInput) {
            r = cli({"decrypt", "--pass-file", pass, path("pkg.cab")});
            EXPECT_EQ(r.err, path("pkg.cab") + " is already a cabinet; it is not encrypted\n");
        } else {
            r = cli({"decrypt", "--pass-file", passFile("not the pass phrase it was sealed with"), path("pkg.ecf")});
            EXPECT_NE(r.err.find("does not decrypt to a cabinet under this pass phrase"), std::string::npos) << r.err;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(readAll(dir / "pkg.cab"), c.kept);
        EXPECT_EQ(readAll(dir / "pkg.ecf"), encrypted);
    }
}

// A decryption kept although its result does not read as a cabinet: for an
// input named as an encrypted cabinet that is most likely a wrong pass
// phrase, so it warns and fails the command, keeping the file (any file may
// be encrypted); any other input decrypts silently, as before.
TEST_F(Cli, DecryptionThatGivesNoCabinetWarns)
{
    std::mt19937 rng(25);
    const std::string right = passFile(kPhrase);
    ASSERT_NO_FATAL_FAILURE(sealCabinet(rng, "pkg", right));
    const Bytes cabinet = readAll(dir / "pkg.cab");
    fs::remove(dir / "pkg.cab");
    const Bytes notes = randomBytes(rng, 500);
    writeAll(dir / "notes.txt", notes);
    ASSERT_EQ(cli({"encrypt", "--pass-file", right, path("notes.txt")}).status, 0);
    fs::copy_file(dir / "pkg.ecf", dir / "UPPER.ECF");
    fs::copy_file(dir / "pkg.ecf", dir / "other.bin");

    const struct {
        const char *label;
        const char *input;
        const char *output;
        bool rightPhrase;
        bool warns;
    } cases[] = {
        {"the right pass phrase", "pkg.ecf", "pkg.cab", true, false},
        {"a wrong pass phrase", "pkg.ecf", "pkg.cab", false, true},
        {"a wrong pass phrase, the name in capitals", "UPPER.ECF", "UPPER.cab", false, true},
        {"an encrypted text file", "notes.ecf", "notes.cab", true, true},
        {"a wrong pass phrase, no .ecf name", "other.bin", "other.cab", false, false},
    };
    const std::string wrong = "not the pass phrase it was sealed with\n";
    writeAll(dir / "wrong.txt", Bytes(wrong.begin(), wrong.end()));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(dir / c.output);
        const std::string pass = c.rightPhrase ? right : path("wrong.txt");
        CommandResult r = cli({"decrypt", "--pass-file", pass, path(c.input)});
        EXPECT_EQ(r.status, c.warns ? 1 : 0) << r.err;
        if (c.warns) {
            EXPECT_EQ(r.err, "sarnith-cli: warning: " + path(c.output)
                                 + " does not read as a cabinet: the pass phrase may not be the one " + path(c.input)
                                 + " was encrypted with. The file is kept, since any file may be encrypted.\n");
        } else {
            EXPECT_EQ(r.err, "");
        }
        ASSERT_TRUE(fs::exists(dir / c.output));
        EXPECT_EQ(fs::file_size(dir / c.output), fs::file_size(dir / c.input));
    }
    EXPECT_EQ(readAll(dir / "notes.cab"), zeroPadded(notes));
    fs::remove(dir / "pkg.cab");
    ASSERT_EQ(cli({"decrypt", "--pass-file", right, path("pkg.ecf")}).status, 0);
    EXPECT_EQ(readAll(dir / "pkg.cab"), zeroPadded(cabinet));
}

// A pass file holds text as a field would: a NUL or bytes that are not UTF-8
// are refused before any output, and a byte-order mark is not part of it.
TEST_F(Cli, PassFilesHoldOnlyText)
{
    writeAll(dir / "pkg.cab", Bytes(40, 3));
    sarnith::crypto::encryptFile(path("pkg.cab"), path("expected.ecf"), kPhrase);
    CommandResult r = cli({"encrypt", "--pass-file", passFile("\xEF\xBB\xBF" + kPhrase + "\n"), path("pkg.cab")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readAll(dir / "pkg.ecf"), readAll(dir / "expected.ecf"));

    const std::pair<std::string, std::string> refused[] = {
        {kPhrase + std::string(1, '\0') + "tail", "The Pass Phrase holds a NUL character.\n"},
        {"caf\xE9 cr\xE8me br\xFBl\xE9"
         "e",
         "The Pass Phrase is not UTF-8 text.\n"},
        {kPhrase + "\xE2\x82", "The Pass Phrase is not UTF-8 text.\n"},
    };
    writeAll(dir / "pkg.ecf", Bytes(8, 5));
    for (const auto &[line, message] : refused) {
        r = cli({"encrypt", "--pass-file", passFile(line + "\n"), path("pkg.cab")});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, message);
        EXPECT_EQ(readAll(dir / "pkg.ecf"), Bytes(8, 5));
    }
}

// A file size limit ends the run with the dialog's text and the reason, not
// by SIGXFSZ; a FIFO is refused at once and the existing output stays.
TEST_F(Cli, FailuresEndWithTheFilesMessage)
{
    const std::string pass = passFile(kPhrase);
    writeAll(dir / "big.cab", Bytes(3 << 20, 6));
    for (const char *command : {"encrypt", "decrypt"}) {
        SCOPED_TRACE(command);
        CommandResult r = cli({command, "--pass-file", pass, path("big.cab")}, 1 << 20);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("An error occured while trying to"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    }
    // Decrypting a .cab runs in place: the failed run left it as it was.
    EXPECT_EQ(readAll(dir / "big.cab"), Bytes(3 << 20, 6));

    ASSERT_EQ(::mkfifo(path("fifo.cab").c_str(), 0600), 0);
    writeAll(dir / "fifo.ecf", Bytes(16, 7));
    CommandResult r = cli({"encrypt", "--pass-file", pass, path("fifo.cab")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("An error occured while trying to Encrypt " + path("fifo.cab"), 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Not a regular file"), std::string::npos) << r.err;
    EXPECT_EQ(readAll(dir / "fifo.ecf"), Bytes(16, 7));
}

// The CLI's encrypted file is what OpenSSL makes of the same bytes with
// Blowfish ECB and no padding (its -K takes a 16-byte key for Blowfish).
TEST_F(Cli, AgreesWithOpenSSLEnc)
{
    if (runProgram({"openssl", "version"}, dir).status != 0)
        GTEST_SKIP() << "no openssl command";
    std::mt19937 rng(22);
    writeAll(dir / "pkg.cab", randomBytes(rng, 3 * 4096 + 64));
    const std::string phrase = "Sixteen letters!";
    ASSERT_EQ(cli({"encrypt", "--pass-file", passFile(phrase + "\n"), path("pkg.cab")}).status, 0);
    CommandResult r = runProgram({"openssl", "enc", "-bf-ecb", "-nopad", "-provider", "legacy", "-provider", "default",
                                  "-K", toHex(reinterpret_cast<const std::uint8_t *>(phrase.data()), phrase.size()),
                                  "-in", path("pkg.cab"), "-out", path("openssl.ecf")},
                                 dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readAll(dir / "pkg.ecf"), readAll(dir / "openssl.ecf"));
}

// sarnith-cli encrypting `file` on a fresh pseudo terminal, its standard
// error to a file; `ready` once it has shown the prompt.
struct OnTerminal {
    int master = -1;
    pid_t child = -1;
    bool ready = false;
    fs::path errPath;

    OnTerminal(const std::string &file, const fs::path &scratch) : errPath(scratch / "stderr.txt")
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return;
        const std::string slave = ::ptsname(master);
        fs::remove(errPath); // an earlier run's prompt must not count
        child = ::fork();
        if (child == 0) {
            ::setsid();
            int tty = ::open(slave.c_str(), O_RDWR);
            int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(tty, 0);
            ::dup2(tty, 1);
            ::dup2(err, 2);
            struct rlimit noCore = {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            const std::string cli = std::string(SARNITH_BIN_DIR) + "/sarnith-cli";
            ::execl(cli.c_str(), cli.c_str(), "encrypt", file.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        // Type only once the prompt shows: the echo is off by then.
        for (int i = 0; i < 500 && !(ready = errors().find("Pass Phrase: ") != std::string::npos); ++i)
            ::usleep(10000);
    }
    ~OnTerminal()
    {
        if (master >= 0)
            ::close(master);
    }
    std::string errors() const { return asText(readAll(errPath)); }
    void type(const std::string &text) const
    {
        ASSERT_EQ(::write(master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // The child's wait status; a child still running after ten seconds is killed.
    int wait() const
    {
        int status = 0;
        for (int i = 0; i < 1000; ++i) {
            if (::waitpid(child, &status, WNOHANG) == child)
                return status;
            ::usleep(10000);
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return status;
    }
    std::string screen() const
    {
        std::string shown;
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        char buffer[256];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, static_cast<std::size_t>(n));
        return shown;
    }
};

// On a terminal the pass phrase is asked for and not echoed.
TEST_F(Cli, PromptsOnTheTerminalWithoutEcho)
{
    writeAll(dir / "pkg.cab", Bytes(24, 4));
    OnTerminal term(path("pkg.cab"), dir);
    if (term.master < 0)
        GTEST_SKIP() << "no pseudo terminal";
    ASSERT_TRUE(term.ready) << term.errors();
    term.type(kPhrase + "\n");
    const int status = term.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << term.errors();
    EXPECT_EQ(term.screen().find("horse"), std::string::npos);
    sarnith::crypto::encryptFile(path("pkg.cab"), path("expected.ecf"), kPhrase);
    EXPECT_EQ(readAll(dir / "pkg.ecf"), readAll(dir / "expected.ecf"));
}

// Interrupted at the prompt, the program ends by the signal and the terminal
// echoes again.
TEST_F(Cli, InterruptedPromptRestoresTheEcho)
{
    writeAll(dir / "pkg.cab", Bytes(24, 4));
    for (auto [key, signal] : {std::pair{'\x03', SIGINT}, std::pair{'\x1c', SIGQUIT}}) {
        SCOPED_TRACE(signal);
        OnTerminal term(path("pkg.cab"), dir);
        if (term.master < 0)
            GTEST_SKIP() << "no pseudo terminal";
        ASSERT_TRUE(term.ready) << term.errors();
        term.type(std::string("half a pass phrase") + key);
        const int status = term.wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        struct termios mode;
        ASSERT_EQ(::tcgetattr(term.master, &mode), 0);
        EXPECT_TRUE(mode.c_lflag & ECHO);
        EXPECT_FALSE(fs::exists(dir / "pkg.ecf"));
    }
}
