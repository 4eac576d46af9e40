#include "platform/WindowsNames.h"

#include <gtest/gtest.h>

using sarnith::platform::windowsNameFault;

// Each name with the words its refusal must carry; "" for a name Windows takes.
TEST(WindowsNames, RefusesDevicesStreamsForbiddenCharactersAndTrailingDotsOrBlanks)
{
    struct Case {
        const char *name;
        const char *fault;
    };
    const Case cases[] = {
        {"readme.txt", ""},
        {"read me.txt", ""},
        {"Grüße.txt", ""},
        {".hidden", ""},
        {"CONSOLE", ""},
        {"COM10", ""},
        {"LPT", ""},
        {"nul_not.txt", ""},
        {"x.con", ""},
        {"CON", "device"},
        {"con", "device"},
        {"Con.txt", "device"},
        {"PRN.tar.gz", "device"},
        {"aux", "device"},
        {"NUL .txt", "device"},
        {"COM1", "device"},
        {"com9.log", "device"},
        {"COM0", "device"},
        {"LPT5", "device"},
        {"lpt\xC2\xB9", "device"},
        {"COM\xC2\xB3.txt", "device"},
        {"CONIN$", "device"},
        {"conout$.x", "device"},
        {"a.txt:stream", "stream"},
        {"C:file", "stream"},
        {"name.", "dot or blank"},
        {"name ", "dot or blank"},
        {"...", "dot or blank"},
        {"a?b", "character \"?\""},
        {"a*b", "character \"*\""},
        {"a\"b", "character \"\"\""},
        {"a<b", "character \"<\""},
        {"a>b", "character \">\""},
        {"a|b", "character \"|\""},
        {"a\\b", "character \"\\\""},
        {"a/b", "character \"/\""},
        {"tab\there", "character \"?\""},
        {"line\nbreak", "character \"?\""},
        {"", "not a file name"},
        {".", "not a file name"},
        {"..", "not a file name"},
    };
    for (const Case &c : cases) {
        const std::string fault = windowsNameFault(c.name);
        if (*c.fault == '\0')
            EXPECT_EQ(fault, "") << c.name;
        else
            EXPECT_NE(fault.find(c.fault), std::string::npos) << c.name << ": " << fault;
    }
}

// Two names whose keys are equal are one file on Windows: letters of every
// script fold, nothing else does.
TEST(WindowsNames, KeysFoldTheCaseOfLettersOnly)
{
    using sarnith::platform::windowsNameKey;
    const struct {
        const char *a;
        const char *b;
        bool same;
    } cases[] = {
        {"readme.txt", "README.TXT", true},
        {"\xC3\x84rger.txt", "\xC3\xA4rger.txt", true},                 // Ärger, ärger
        {"\xCE\xA3\xCE\xBF\xCF\x86", "\xCF\x83\xCE\xBF\xCF\x86", true}, // Greek capital and small sigma
        {"\xD0\x94\xD0\xB0", "\xD0\xB4\xD0\x90", true},                 // Cyrillic
        {"a.txt", "a.txt ", false},
        {"e\xCC\x81", "\xC3\xA9", false},                // composed and decomposed é stay two names
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", false}, // Deseret beyond the basic plane: not folded
        {"x\xFFy", "X\xFFY", true},                      // bytes that are not UTF-8 kept, letters around them folded
    };
    for (const auto &c : cases)
        EXPECT_EQ(windowsNameKey(c.a) == windowsNameKey(c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(windowsNameKey("x\xFFy"), "X\xFFY");
}
