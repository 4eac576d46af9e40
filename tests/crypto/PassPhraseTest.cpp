#include "crypto/PassPhrase.h"

#include <gtest/gtest.h>

#include <string>

using namespace sarnith::crypto;

namespace {

std::string repeat(const std::string &piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

TEST(PassPhrase, LimitsCountCharactersAndTheKeyCountsBytes)
{
    const std::string e = "\u00e9"; // two bytes in UTF-8
    struct Case {
        std::string phrase;
        bool limitCharacters;
        PassPhraseProblem expected;
    };
    const Case cases[] = {
        {repeat("a", 15), true, PassPhraseProblem::TooShort},
        {repeat(" ", 15), true, PassPhraseProblem::TooShort}, // nothing is trimmed, but 15 is 15
        {repeat(" ", 16), true, PassPhraseProblem::None},
        {repeat("a", 56), true, PassPhraseProblem::None},
        {repeat("a", 57), true, PassPhraseProblem::TooManyCharacters},
        {repeat("a", 57), false, PassPhraseProblem::None},
        {repeat("a", 65), false, PassPhraseProblem::None},
        {repeat("a", 66), false, PassPhraseProblem::TooManyBytes},
        {repeat(e, 15), true, PassPhraseProblem::TooShort}, // 30 bytes, 15 characters
        {repeat(e, 32), true, PassPhraseProblem::None},     // 64 bytes
        {repeat(e, 33), true, PassPhraseProblem::TooManyBytes},
        {repeat(e, 57), false, PassPhraseProblem::TooManyBytes},
        // Only text a field could hold: no NUL, nothing but UTF-8.
        {repeat("a", 8) + '\0' + repeat("a", 8), true, PassPhraseProblem::HoldsNul},
        {repeat("a", 16) + "\xC3", true, PassPhraseProblem::NotUtf8},      // a cut-off character
        {repeat("a", 16) + "\xE9t\xE9", true, PassPhraseProblem::NotUtf8}, // Latin-1
        {repeat("a", 16) + "\xC0\xAF", true, PassPhraseProblem::NotUtf8},  // an overlong "/"
        {repeat("a", 3) + '\0', true, PassPhraseProblem::HoldsNul},        // before the length
    };
    for (const Case &c : cases)
        EXPECT_EQ(checkPassPhrase(c.phrase, c.limitCharacters), c.expected)
            << c.phrase.size() << " bytes, limit " << c.limitCharacters;
}

TEST(PassPhrase, TextsForEachProblem)
{
    EXPECT_EQ(passPhraseProblemText(PassPhraseProblem::TooShort),
              "You have not entered the correct number of Characters for a valid Pass Phrase.  "
              "Please enter some more text.");
    EXPECT_EQ(passPhraseProblemText(PassPhraseProblem::TooManyCharacters),
              "The Pass Phrase is too long: it may hold at most 56 Characters.");
    EXPECT_EQ(passPhraseProblemText(PassPhraseProblem::TooManyBytes),
              "The Pass Phrase is too long: its UTF-8 form may hold at most 65 bytes.");
    EXPECT_EQ(passPhraseProblemText(PassPhraseProblem::HoldsNul), "The Pass Phrase holds a NUL character.");
    EXPECT_EQ(passPhraseProblemText(PassPhraseProblem::NotUtf8), "The Pass Phrase is not UTF-8 text.");
    EXPECT_EQ(passPhraseProblemText(PassPhraseProblem::None), "");
}
