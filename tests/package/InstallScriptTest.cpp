// Reading a setup script: what a line, a key and a section are, and that
// the lines of a key come out as written however often a script repeats it.

#include "package/InstallScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace sarnith::package;

std::vector<std::string> fieldsOf(const InstallScriptLine &line)
{
    std::vector<std::string> fields;
    for (std::size_t i = 0; i < line.fieldCount(); ++i)
        fields.push_back(line.field(i));
    return fields;
}

TEST(InstallScriptTest, ReadsSectionsKeysAndFieldsAsTheSetupEngineDoes)
{
    const InstallScript script = InstallScript::parse("ignored = before any section\r\n"
                                                      "[Files]\r\n"
                                                      "a.txt\r\n"
                                                      "\"b ; c.txt\" , source.txt ; a comment\n"
                                                      "[Other]\r"
                                                      "Key = 1, \"two, \"\"quoted\"\"\" ,\r\n"
                                                      "[FILES]\r\n"
                                                      "d.txt\r\n"
                                                      "key=again\r\n"
                                                      "[Empty]\r\n"
                                                      "\0after the padding\r\n");
    const InstallScriptSection *files = script.section("files");
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->name, "Files"); // as first written
    std::vector<std::vector<std::string>> lines;
    std::vector<std::size_t> numbers;
    for (const InstallScriptLine line : files->lines) {
        lines.push_back(fieldsOf(line));
        numbers.push_back(line.number);
    }
    // The last line of a section has no more fields than it shows, though a
    // section follows it; a repeated section adds to the first.
    EXPECT_EQ(lines,
              (std::vector<std::vector<std::string>>{{"a.txt"}, {"b ; c.txt", "source.txt"}, {"d.txt"}, {"again"}}));
    EXPECT_EQ(numbers, (std::vector<std::size_t>{3, 4, 8, 9}));

    const InstallScriptLines keyed = script.lines("OTHER", "kEY");
    ASSERT_EQ(keyed.size(), 1u);
    EXPECT_EQ(keyed.front().key(), "Key");
    EXPECT_EQ(fieldsOf(keyed.front()), (std::vector<std::string>{"1", "two, \"quoted\"", ""}));
    EXPECT_EQ(keyed.front().field(7), "");
    EXPECT_EQ(script.lines("files", "key").front().value(), "again");
    EXPECT_TRUE(script.lines("files", "a.txt").empty());
    EXPECT_TRUE(script.lines("nowhere", "key").empty());
    ASSERT_NE(script.section("empty"), nullptr);
    EXPECT_TRUE(script.section("Empty")->lines.empty());
    EXPECT_EQ(script.section("after the padding"), nullptr);
}

TEST(InstallScriptTest, RepeatedKeysComeOutInOrderAndTheScriptSurvivesAMove)
{
    std::string text = "[SourceDisksFiles]\r\n";
    for (int i = 0; i < 80000; ++i)
        text += (i % 2 ? "A.TXT = " : "a.txt=") + std::to_string(i) + "\r\n";
    text += "[x]\r\nb=1\r\n";
    InstallScript parsed = InstallScript::parse(text);
    const InstallScript script = std::move(parsed); // views follow the tables
    const InstallScriptLines lines = script.lines("sourcedisksfiles", "a.TXT");
    ASSERT_EQ(lines.size(), 80000u);
    int expected = 0;
    for (const InstallScriptLine line : lines)
        EXPECT_EQ(line.value(), std::to_string(expected++));
    EXPECT_EQ(script.section("X")->lines.front().value(), "1");
    EXPECT_EQ(script.section("x")->name, "x");
}

} // namespace
