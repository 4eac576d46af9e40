// SETUP.EXE's terminal dialogue at a terminal, as a person meets it from a
// shell: the pass phrase never shown, not even after a stop and `fg`; the
// terminal as it was at every end; a long readme a page at a time.

#include "TerminalKit.h"

#include <gtest/gtest.h>

#include <csignal>

namespace sarnith::test {

namespace {

TEST(SetupTerminalScreenTest, ThePassPhraseIsNotEchoedAndEnterTakesTheDefaults)
{
    ScratchDir dir("pty");
    const Package package(dir);
    PseudoTerminal terminal = atTerminal(package);
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitFor(kPassPrompt)) << terminal.transcript();
    EXPECT_FALSE(terminal.echoing());
    terminal.type("fifteen chars!!\r");
    ASSERT_TRUE(terminal.waitFor(kTooShort)) << terminal.transcript();
    ASSERT_TRUE(terminal.waitFor(kPassPrompt)) << terminal.transcript();
    terminal.type(std::string(kPassPhrase) + "\r");
    ASSERT_TRUE(terminal.waitFor(kMatched)) << terminal.transcript();
    ASSERT_TRUE(terminal.waitFor(kReadmePrompt)) << terminal.transcript();
    EXPECT_TRUE(terminal.echoing());
    terminal.type("\r");
    ASSERT_TRUE(terminal.waitFor(kReadyPrompt)) << terminal.transcript();
    terminal.type("\r");
    ASSERT_TRUE(terminal.waitFor(std::string(kInstalledTo) + package.installed().string())) << terminal.transcript();
    EXPECT_EQ(terminal.wait(), 0) << terminal.transcript();
    EXPECT_EQ(terminal.transcript().find("fifteen chars"), std::string::npos);
    EXPECT_EQ(terminal.transcript().find(kPassPhrase), std::string::npos);
    expectInstalled(package);
}

TEST(SetupTerminalScreenTest, EveryEndGivesTheTerminalBackWithItsEcho)
{
    const struct {
        const char *what;
        std::string typeAtPassPhrase;
        int signalAtPassPhrase;
        std::string typeAtReadme;
        int status;
    } rows[] = {
        {"a wrong pass phrase", "sixteen chars!!!\r", 0, "", 1},
        {"Ctrl-C at the pass phrase", "\x03", 0, "", 128 + SIGINT},
        {"Ctrl-\\ at the pass phrase", "\x1c", 0, "", 128 + SIGQUIT},
        {"Ctrl-D at the pass phrase", "\x04", 0, "", 2},
        {"a termination at the pass phrase", "", SIGTERM, "", 128 + SIGTERM},
        {"a hang-up at the pass phrase", "", SIGHUP, "", 128 + SIGHUP},
        {"a broken pipe at the pass phrase", "", SIGPIPE, "", 128 + SIGPIPE},
        {"an alarm at the pass phrase", "", SIGALRM, "", 128 + SIGALRM},
        {"a user's signal at the pass phrase", "", SIGUSR1, "", 128 + SIGUSR1},
        {"Ctrl-C at the readme", std::string(kPassPhrase) + "\r", 0, "\x03", 128 + SIGINT},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir dir("pty-end");
        const Package package(dir);
        PseudoTerminal terminal = atTerminal(package);
        ASSERT_TRUE(terminal.waitFor(kPassPrompt)) << terminal.transcript();
        EXPECT_FALSE(terminal.echoing());
        terminal.type(row.typeAtPassPhrase);
        if (row.signalAtPassPhrase)
            terminal.signal(row.signalAtPassPhrase);
        if (!row.typeAtReadme.empty()) {
            ASSERT_TRUE(terminal.waitFor(kReadmePrompt)) << terminal.transcript();
            terminal.type(row.typeAtReadme);
        }
        EXPECT_EQ(terminal.wait(), row.status) << terminal.transcript();
        if (row.status == 1) {
            EXPECT_NE(terminal.transcript().find(kWrongPassPhrase), std::string::npos) << terminal.transcript();
        }
        EXPECT_TRUE(terminal.echoing());
        EXPECT_FALSE(fs::exists(package.stage));
    }
}

TEST(SetupTerminalScreenTest, AfterAStopAndAContinueThePassPhraseIsStillNotEchoed)
{
    const struct {
        const char *what;
        std::string typeToStop;
        int signalToStop;
        bool givenBack; // the terminal as it was while stopped, and the prompt again after
    } rows[] = {
        {"Ctrl-Z, then fg", "\x1a", 0, true},
        {"a stop signal from outside", "", SIGTSTP, true},
        {"SIGSTOP, which no program sees", "", SIGSTOP, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir dir("pty-stop");
        const Package package(dir);
        PseudoTerminal terminal = atTerminal(package);
        ASSERT_TRUE(terminal.waitFor(kPassPrompt)) << terminal.transcript();
        ASSERT_FALSE(terminal.echoing());
        terminal.type(row.typeToStop);
        if (row.signalToStop)
            terminal.signal(row.signalToStop);
        ASSERT_TRUE(terminal.waitForStopped(true)) << terminal.transcript();
        EXPECT_EQ(terminal.echoing(), row.givenBack);
        // As the shell does while the job is stopped, and then `fg`.
        terminal.setEchoing(true);
        terminal.signal(SIGCONT);
        ASSERT_TRUE(terminal.waitForStopped(false));
        ASSERT_TRUE(terminal.waitForEcho(false)) << terminal.transcript();
        if (row.givenBack) {
            ASSERT_TRUE(terminal.waitFor(kPassPrompt)) << terminal.transcript();
        }
        terminal.type(std::string(kPassPhrase) + "\r");
        ASSERT_TRUE(terminal.waitFor(kReadmePrompt)) << terminal.transcript();
        EXPECT_TRUE(terminal.echoing());
        terminal.type("\r\r");
        EXPECT_EQ(terminal.wait(), 0) << terminal.transcript();
        EXPECT_EQ(terminal.transcript().find(kPassPhrase), std::string::npos) << terminal.transcript();
        EXPECT_TRUE(terminal.echoing());
        expectInstalled(package);
    }
}

TEST(SetupTerminalScreenTest, AnOverLongAnswerAtATerminalIsAskedAgainUnseen)
{
    ScratchDir dir("pty-long");
    const Package package(dir);
    PseudoTerminal terminal = atTerminal(package);
    ASSERT_TRUE(terminal.waitFor(kPassPrompt)) << terminal.transcript();
    const std::string secret = "a very long secret " + std::string(2000, 's');
    terminal.type(secret + "\r");
    ASSERT_TRUE(terminal.waitFor(kTerminalAnswerTooLong)) << terminal.transcript();
    ASSERT_TRUE(terminal.waitFor(kPassPrompt)) << terminal.transcript();
    EXPECT_FALSE(terminal.echoing());
    terminal.type(std::string(kPassPhrase) + "\r");
    ASSERT_TRUE(terminal.waitFor(kReadmePrompt)) << terminal.transcript();
    terminal.type(std::string(3000, 'n') + "\r");
    ASSERT_TRUE(terminal.waitFor(kTerminalAnswerTooLong)) << terminal.transcript();
    ASSERT_TRUE(terminal.waitFor(kReadmePrompt)) << terminal.transcript();
    terminal.type("\r\r");
    EXPECT_EQ(terminal.wait(), 0) << terminal.transcript();
    EXPECT_EQ(terminal.transcript().find("a very long secret"), std::string::npos);
    expectInstalled(package);
}

// A readme of 40 numbered lines.
std::string longReadme()
{
    std::string text;
    for (int i = 1; i <= 40; ++i)
        text += "line " + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\r\n";
    return text;
}

TEST(SetupTerminalScreenTest, AReadmeLongerThanTheScreenComesAPageAtATime)
{
    // A screen of 10 rows: pages of 9 lines, the More prompt on the tenth.
    const struct {
        const char *what;
        std::string keys; // one key at each More prompt
        int status;
        bool wholeReadme;
    } rows[] = {
        {"space and Enter show the next page", " \r \r", 0, true},
        {"other keys are not taken", "x \r \r", 0, true},
        {"Q skips the rest", "q", 0, false},
        {"Ctrl-D ends setup", "\x04", 2, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir dir("pty-pages");
        const Package package(dir);
        writeFile(package.directory / "readme.txt", longReadme());
        PseudoTerminal terminal = atTerminal(package, 10, 80);
        ASSERT_TRUE(terminal.waitFor(kPassPrompt)) << terminal.transcript();
        terminal.type(std::string(kPassPhrase) + "\r");
        ASSERT_TRUE(terminal.waitFor(kTerminalReadmePaged)) << terminal.transcript();
        ASSERT_TRUE(terminal.waitFor("line 09")) << terminal.transcript();
        ASSERT_TRUE(terminal.waitFor(kTerminalMore)) << terminal.transcript();
        EXPECT_EQ(terminal.transcript().find("line 10"), std::string::npos) << terminal.transcript();
        for (char key : row.keys)
            terminal.type(std::string(1, key));
        if (row.status == 0) {
            ASSERT_TRUE(terminal.waitFor(kReadmePrompt)) << terminal.transcript();
            terminal.type("\r\r");
        }
        EXPECT_EQ(terminal.wait(), row.status) << terminal.transcript();
        EXPECT_EQ(terminal.transcript().find("line 40") != std::string::npos, row.wholeReadme) << terminal.transcript();
        if (row.status == 0) {
            expectInstalled(package);
        } else {
            EXPECT_NE(terminal.transcript().find(kTerminalNothingInstalled), std::string::npos);
            EXPECT_FALSE(fs::exists(package.stage));
        }
        EXPECT_TRUE(terminal.echoing());
    }
}

TEST(SetupTerminalScreenTest, AReadmeThatFitsOrGoesToAPipeComesWhole)
{
    ScratchDir dir("whole");
    const Package package(dir);
    writeFile(package.directory / "readme.txt", longReadme());
    {
        PseudoTerminal terminal = atTerminal(package, 60, 80);
        ASSERT_TRUE(terminal.waitFor(kPassPrompt)) << terminal.transcript();
        terminal.type(std::string(kPassPhrase) + "\r");
        ASSERT_TRUE(terminal.waitFor("line 40")) << terminal.transcript();
        ASSERT_TRUE(terminal.waitFor(kReadmePrompt)) << terminal.transcript();
        terminal.type("e\r");
        EXPECT_EQ(terminal.wait(), 2) << terminal.transcript();
        EXPECT_EQ(terminal.transcript().find(kTerminalMore), std::string::npos);
        EXPECT_EQ(terminal.transcript().find(kTerminalReadmePaged), std::string::npos);
    }
    const auto run = runWithAnswers(package, std::string(kPassPhrase) + "\ne\n");
    EXPECT_EQ(run.status, 2) << run.output();
    EXPECT_NE(run.out.find("line 01\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("line 40\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(kTerminalMore), std::string::npos);
}

} // namespace
} // namespace sarnith::test
