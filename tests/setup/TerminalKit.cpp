#include "TerminalKit.h"

#include "setup/TerminalDialogue.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace sarnith::test {

const std::string kReadmePrompt = setup::buttonText(kNext) + " / " + setup::buttonText(kExit) + ", Enter for Next >: ";
const std::string kReadyPrompt = setup::buttonText(kNext) + " / " + setup::buttonText(kCancel) + ", Enter for Next >: ";
const std::string kPassPrompt = std::string(kPassPhrasePrompt) + " ";
const std::string kTooShort = "You have not entered the correct number of Characters for a valid Pass Phrase.  "
                              "Please enter some more text.";

Package::Package(const ScratchDir &dir) : directory(dir / "package"), stage(dir / "stage")
{
    fs::create_directory(directory);
    makePackage(directory, sampleFiles());
}

CommandResult runWithAnswers(const Package &package, const std::string &answers, const std::string &display,
                             const std::string &environment)
{
    const fs::path file = package.directory.parent_path() / "answers";
    writeFile(file, answers);
    const std::string setDisplay = display.empty() ? "-u DISPLAY" : "DISPLAY=" + shellQuote(display);
    return runCommand("env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + setDisplay + " DESTDIR="
                          + shellQuote(package.stage) + " " + environment + " ./SETUP.EXE < " + shellQuote(file),
                      package.directory);
}

PseudoTerminal atTerminal(const Package &package, int rows, int columns)
{
    return PseudoTerminal({"./SETUP.EXE"}, package.directory,
                          {"-DISPLAY", "-WAYLAND_DISPLAY", "-QT_QPA_PLATFORM", "DESTDIR=" + package.stage.string()},
                          rows, columns);
}

void expectInstalled(const Package &package)
{
    for (const SourceFile &file : sampleFiles()) {
        SCOPED_TRACE(file.name);
        const fs::path target = package.installed() / file.name;
        EXPECT_EQ(readFile(target), file.bytes);
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mtime, sampleTime());
    }
}

void expectEndsWith(const std::string &text, const std::string &end)
{
    EXPECT_TRUE(text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0)
        << "ends with: ..." << text.substr(text.size() > 120 ? text.size() - 120 : 0);
}

} // namespace sarnith::test
