#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace sarnith::platform {

// What a file operation was doing when it failed. Carried by the error so
// that each edge words the failure its own way: the windows with their short
// texts, the command line and the terminal with the cause in words.
enum class IoOperation {
    Unknown,
    Open,
    Create,
    Read,
    Write,
    Seek,
    Flush,
    Close,
    Inspect,
    SetAttributes,
    Rename,
    Link,
    Remove,
};

// The input/output error: a failed file operation, carrying the operation,
// the operating system's error code (errno) and the path it concerned.
// what() is the windows' short text (fileErrorText) unless a message is given.
class IoError : public std::runtime_error {
public:
    IoError(IoOperation operation, int errorCode, std::string path);
    IoError(IoOperation operation, int errorCode, std::string path, const std::string &message);
    IoError(int errorCode, std::string path);
    IoError(int errorCode, std::string path, const std::string &message);

    IoOperation operation() const { return FOperation; }
    int code() const { return FErrorCode; }
    const std::string &path() const { return FPath; }

private:
    IoOperation FOperation;
    int FErrorCode;
    std::string FPath;
};

// The short file error texts the user sees: "File not found", "Invalid
// filename", "File access denied", or "I/O error " and the number.
std::string fileErrorText(int errorCode);

// The system's words for an error code: "No space left on device". The one
// way an errno becomes text outside the windows' short texts.
std::string errnoText(int errorCode);

// The operation as a verb: "write", "open", "rename"; empty when unknown.
std::string_view operationWords(IoOperation operation);

// The cause in words for the command line and the terminal: "cannot write:
// No space left on device" (only the system's words when the operation is
// unknown). Without the path: the caller prints that through its own filter.
std::string causeText(const IoError &error);

// Throws IoError for the current errno.
[[noreturn]] void throwLastError(IoOperation operation, const std::string &path);

} // namespace sarnith::platform
