#include "crypto/PassPhrase.h"

#include "platform/Utf8.h"

namespace sarnith::crypto {

PassPhraseProblem checkPassPhrase(std::string_view passPhrase, bool limitCharacters)
{
    if (passPhrase.find('\0') != std::string_view::npos)
        return PassPhraseProblem::HoldsNul;
    if (!platform::isValidUtf8(passPhrase))
        return PassPhraseProblem::NotUtf8;
    const std::size_t characters = platform::utf8Length(passPhrase);
    if (characters < kMinPassPhraseCharacters)
        return PassPhraseProblem::TooShort;
    if (limitCharacters && characters > kMaxPassPhraseCharacters)
        return PassPhraseProblem::TooManyCharacters;
    if (passPhrase.size() > kMaxPassPhraseBytes)
        return PassPhraseProblem::TooManyBytes;
    return PassPhraseProblem::None;
}

std::string passPhraseProblemText(PassPhraseProblem problem)
{
    switch (problem) {
    case PassPhraseProblem::None:
        break;
    case PassPhraseProblem::HoldsNul:
        return "The Pass Phrase holds a NUL character.";
    case PassPhraseProblem::NotUtf8:
        return "The Pass Phrase is not UTF-8 text.";
    case PassPhraseProblem::TooShort:
        return "You have not entered the correct number of Characters for a valid Pass Phrase.  "
               "Please enter some more text.";
    case PassPhraseProblem::TooManyCharacters:
        return "The Pass Phrase is too long: it may hold at most " + std::to_string(kMaxPassPhraseCharacters)
               + " Characters.";
    case PassPhraseProblem::TooManyBytes:
        return "The Pass Phrase is too long: its UTF-8 form may hold at most " + std::to_string(kMaxPassPhraseBytes)
               + " bytes.";
    }
    return std::string();
}

} // namespace sarnith::crypto
