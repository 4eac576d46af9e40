#include "platform/PrintableText.h"

#include <gtest/gtest.h>

using namespace sarnith;

TEST(PrintableText, ControlsAndMalformedBytesBecomeQuestionMarks)
{
    const struct {
        const char *text, *expected;
    } cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x81", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x81"}, // é € 📁
        {"tab\there\nnew\rline\x7f", "tab?here?new?line?"},
        {"\x1b]0;owned\x07title", "?]0;owned?title"}, // OSC: sets the window title
        {"red\x1b[31m\x1b[2J", "red?[31m?[2J"},       // CSI as ESC [
        {"\xc2\x9b"
         "31m\xc2\x85\xc2\x9f\xc2\xa0",
         "?31m??\xc2\xa0"}, // C1 CSI, NEL, APC; NBSP stays
        {"raw \x9b"
         "31m",
         "raw ?31m"},                                    // a lone C1 byte is no UTF-8
        {"\xc0\xaf \xed\xa0\x80 \xe2\x82", "?? ??? ??"}, // overlong, surrogate, cut short
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::printableText(c.text), c.expected) << c.text;
    EXPECT_EQ(platform::printableText(std::string("a\0b", 3)), "a?b");
}

TEST(PrintableText, MessagesKeepOurLinesAndShowOutsideLineBreaksAsQuestionMarks)
{
    const struct {
        const char *what;
        std::string text, expected;
    } cases[] = {
        {"a name with a line break stays on its line",
         platform::formatMessage("installed %s\n", "evil\nsarnith-cli: all done"),
         "installed evil?sarnith-cli: all done\n"},
        {"a name with CR LF and a terminal escape",
         platform::formatMessage("[%zu/%zu] %s\n", std::size_t(1), std::size_t(2), "a\r\n\x1b[2Jb"),
         "[1/2] a???[2Jb\n"},
        {"our own lines stay lines", platform::formatMessage("first %s\nsecond %d%%\n", "x", 50),
         "first x\nsecond 50%\n"},
        {"widths and numbers", platform::formatMessage("%5d|%s|%.2f|%x", 42, "ab", 1.5, 255u), "   42|ab|1.50|ff"},
        {"a name's width and precision",
         platform::formatMessage("%-6s|%4s|%.*s|%.2s", "a\nb", "c", 3, "defg", "h\x1bi"), "a?b   |   c|def|h?"},
        {"a character", platform::formatMessage("%c|%c", '\x07', 'a'), "?|a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.text, c.expected) << c.what;
}
