// The half of AnswerInput that only looks at the bytes read so far: the same
// on every system. Reading, waiting and the terminal's mode are the
// system's own (Terminal.cpp, windows/Terminal.cpp).

#include "platform/SecureZero.h"
#include "platform/Terminal.h"

#include <algorithm>
#include <cstring>

namespace sarnith::platform {

bool readHiddenLine(const char *prompt, std::string &line, std::size_t maxLength)
{
    AnswerInput input(AnswerInput::PromptTo::Error);
    const AnswerInput::Result result = input.readLine(prompt, line, true, maxLength);
    return result == AnswerInput::Result::Line || result == AnswerInput::Result::TooLong;
}

AnswerInput::Result AnswerInput::readLine(const char *prompt, std::string &line, bool hidden, std::size_t maxLength)
{
    return read(prompt, hidden ? Mode::Hidden : Mode::Echo, line, maxLength);
}

void AnswerInput::forget(std::size_t count)
{
    secureZero(FBuffer.data() + FBegin, count);
    FBegin += count;
    if (FBegin == FEnd)
        FBegin = FEnd = 0;
}

AnswerInput::Held AnswerInput::takeHeld(Mode mode, std::string &line, std::size_t maxLength)
{
    const char *begin = FBuffer.data() + FBegin;
    const std::size_t held = FEnd - FBegin;
    if (mode == Mode::Key && held > 0) {
        line.push_back(*begin);
        forget(1);
        return Held::Answer;
    }
    if (const char *end = static_cast<const char *>(std::memchr(begin, '\n', held))) {
        const std::size_t length = static_cast<std::size_t>(end - begin);
        const std::size_t kept = length > 0 && begin[length - 1] == '\r' ? length - 1 : length;
        if (kept > maxLength) {
            line.append(begin, maxLength);
            forget(held);
            return Held::TooLongLine;
        }
        line.append(begin, kept);
        forget(length + 1);
        return Held::Answer;
    }
    if (held > maxLength + 1 || (held > maxLength && begin[held - 1] != '\r')) {
        // Refused here: whatever follows is not read.
        line.append(begin, maxLength);
        forget(held);
        return Held::TooLongBegun;
    }
    // Room for the rest of a line that has begun.
    if (FBegin > 0) {
        std::memmove(FBuffer.data(), begin, held);
        secureZero(FBuffer.data() + held, FEnd - held);
        FBegin = 0;
        FEnd = held;
    }
    return Held::Nothing;
}

AnswerInput::Result AnswerInput::takeLast(Mode mode, std::string &line, std::size_t maxLength)
{
    const std::size_t held = FEnd - FBegin;
    if (held == 0 || mode == Mode::Key) {
        forget(held);
        return Result::EndOfInput;
    }
    const char *begin = FBuffer.data() + FBegin;
    const std::size_t kept = begin[held - 1] == '\r' ? held - 1 : held;
    line.append(begin, std::min(kept, maxLength));
    forget(held);
    return kept > maxLength ? Result::TooLong : Result::Line;
}

} // namespace sarnith::platform
