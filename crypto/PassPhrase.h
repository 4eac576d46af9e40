#pragma once

#include "crypto/Blowunit.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace sarnith::crypto {

// Every field that takes a pass phrase demands at least this many characters.
constexpr std::size_t kMinPassPhraseCharacters = 16;
// The encryption dialog's and setup's fields take at most this many; the
// wizard's field has no limit of its own.
constexpr std::size_t kMaxPassPhraseCharacters = 56;
// The pass phrase's UTF-8 bytes are the key, and the cipher takes at most
// this many: characters outside ASCII take several bytes each.
constexpr std::size_t kMaxPassPhraseBytes = TBlowFish::kMaxKeyLength;

enum class PassPhraseProblem {
    None,
    HoldsNul,          // a NUL character, which no field can hold
    NotUtf8,           // bytes that are not UTF-8 text, which no field gives
    TooShort,          // fewer than 16 characters
    TooManyCharacters, // more than 56 characters, where the field limits them
    TooManyBytes,      // a UTF-8 form the cipher cannot take as a key
};

// What is wrong with `passPhrase` (UTF-8), if anything. Text read from a file
// or a terminal must be what a field could hold: UTF-8 without NUL. Characters are
// counted as the fields count them: every one counts, spaces included, and
// nothing is trimmed. `limitCharacters` false leaves out the 56-character
// limit, for the wizard's field.
PassPhraseProblem checkPassPhrase(std::string_view passPhrase, bool limitCharacters = true);

// The text shown for a problem; "" for None. The short one is the message
// box text of every pass phrase field.
std::string passPhraseProblemText(PassPhraseProblem problem);

} // namespace sarnith::crypto
