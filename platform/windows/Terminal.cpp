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

AnswerInput::AnswerInput(PromptTo promptTo) : FPromptFd(promptTo == PromptTo::Error ? 2 : 1) {}

AnswerInput::~AnswerInput()
{
    secureZero(FBuffer.data(), FBuffer.size());
}

void AnswerInput::holdKeys() {}

void AnswerInput::releaseKeys() {}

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
        switch (takeHeld(mode, line, maxLength)) {
        case Held::Nothing:
            break;
        case Held::Answer:
            return Result::Line;
        case Held::TooLongLine:
        case Held::TooLongBegun:
            return Result::TooLong;
        }
        DWORD got = 0;
        if (input == INVALID_HANDLE_VALUE || input == nullptr
            || !ReadFile(input, FBuffer.data() + FEnd, static_cast<DWORD>(FBuffer.size() - FEnd), &got, nullptr)
            || got == 0)
            break; // the end of the input (a closed pipe) or an error
        FEnd += got;
    }
    return takeLast(mode, line, maxLength);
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
