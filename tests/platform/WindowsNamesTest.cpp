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
