#include "platform/Terminal.h"

#include "platform/SecureZero.h"
#include "platform/windows/WideText.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

// The dialogue's input on Windows: SETUP.EXE runs it when its standard
// input is a pipe or a file (a scripted install), reading that handle in
// blocks as the POSIX side reads its descriptor. A console's window is not
// a terminal here: the windows serve a person at one. Ctrl-C, Ctrl-Break and
// the console's closing become the interrupts' flag.

namespace sarnith::platform {

namespace terminalmode {
// Nothing to change on Windows: the input is never a console here.
class AnswerMode {};
} // namespace terminalmode

namespace {

std::atomic<int> gCaught{0};
std::atomic<bool> gCatching{false};

BOOL WINAPI noteControl(DWORD event)
{
    if (!gCatching.load())
        return FALSE;
    if (gCaught.load() != 0)
        return FALSE;                              // the second one ends the program at once
    gCaught.store(event == CTRL_C_EVENT ? 2 : 15); // SIGINT, else SIGTERM
    return TRUE;
}

bool isConsole(DWORD which)
{
    DWORD mode = 0;
    const HANDLE handle = GetStdHandle(which);
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetFileType(handle) == FILE_TYPE_CHAR
           && GetConsoleMode(handle, &mode);
}

} // namespace

bool stdinIsTerminal()
{
    return isConsole(STD_INPUT_HANDLE);
}

bool stdoutIsTerminal()
{
    return isConsole(STD_OUTPUT_HANDLE);
}

TerminalSize terminalSize()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return {};
    return {info.srWindow.Bottom - info.srWindow.Top + 1, info.srWindow.Right - info.srWindow.Left + 1};
}

bool readHiddenLine(const char *prompt, std::string &line, std::size_t maxLength)
{
    AnswerInput input(AnswerInput::PromptTo::Error);
    const AnswerInput::Result result = input.readLine(prompt, line, true, maxLength);
    return result == AnswerInput::Result::Line || result == AnswerInput::Result::TooLong;
}

AnswerInput::AnswerInput(PromptTo promptTo) : FPromptFd(promptTo == PromptTo::Error ? 2 : 1) {}

AnswerInput::~AnswerInput()
{
    secureZero(FBuffer.data(), FBuffer.size());
}

void AnswerInput::holdKeys() {}

void AnswerInput::releaseKeys() {}

AnswerInput::Result AnswerInput::readLine(const char *prompt, std::string &line, bool hidden, std::size_t maxLength)
{
    return read(prompt, hidden ? Mode::Hidden : Mode::Echo, line, maxLength);
}

AnswerInput::Result AnswerInput::readKey(const char *prompt, char &key)
{
    std::string line;
    const Result result = read(prompt, Mode::Key, line, 1);
    if (result == Result::Line)
        key = line.empty() ? '\n' : line[0];
    return result;
}

void AnswerInput::writePrompt(const char *prompt) const
{
    std::FILE *to = FPromptFd == 2 ? stderr : stdout;
    std::fputs(prompt, to);
    std::fflush(to);
}

void AnswerInput::forget(std::size_t count)
{
    secureZero(FBuffer.data() + FBegin, count);
    FBegin += count;
    if (FBegin == FEnd)
        FBegin = FEnd = 0;
}

AnswerInput::Result AnswerInput::read(const char *prompt, Mode mode, std::string &line, std::size_t maxLength)
{
    line.clear();
    maxLength = std::min(maxLength, FBuffer.size() - 1);
    line.reserve(maxLength);
    writePrompt(prompt);
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        if (gCatching.load() && gCaught.load() != 0)
            return Result::Interrupted;
        const char *begin = FBuffer.data() + FBegin;
        const std::size_t held = FEnd - FBegin;
        if (mode == Mode::Key && held > 0) {
            line.push_back(*begin);
            forget(1);
            return Result::Line;
        }
        if (const char *end = static_cast<const char *>(std::memchr(begin, '\n', held))) {
            const std::size_t length = static_cast<std::size_t>(end - begin);
            const std::size_t kept = length > 0 && begin[length - 1] == '\r' ? length - 1 : length;
            if (kept > maxLength) {
                line.append(begin, maxLength);
                forget(held);
                return Result::TooLong;
            }
            line.append(begin, kept);
            forget(length + 1);
            return Result::Line;
        }
        if (held > maxLength + 1 || (held > maxLength && begin[held - 1] != '\r')) {
            line.append(begin, maxLength);
            forget(held);
            return Result::TooLong;
        }
        if (FBegin > 0) {
            std::memmove(FBuffer.data(), begin, held);
            secureZero(FBuffer.data() + held, FEnd - held);
            FBegin = 0;
            FEnd = held;
        }
        DWORD got = 0;
        if (input == INVALID_HANDLE_VALUE || input == nullptr
            || !ReadFile(input, FBuffer.data() + FEnd, static_cast<DWORD>(FBuffer.size() - FEnd), &got, nullptr)
            || got == 0)
            break; // the end of the input (a closed pipe) or an error
        FEnd += got;
    }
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

DialogueInterrupts::DialogueInterrupts()
{
    gCaught.store(0);
    gCatching.store(true);
    SetConsoleCtrlHandler(noteControl, TRUE);
}

DialogueInterrupts::~DialogueInterrupts()
{
    SetConsoleCtrlHandler(noteControl, FALSE);
    gCatching.store(false);
}

int DialogueInterrupts::signal() const
{
    return gCaught.load();
}

void DialogueInterrupts::endAsInterrupted() const
{
    // As Windows ends a console program on Ctrl-C.
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

void openStandardDescriptors() {}

} // namespace sarnith::platform
