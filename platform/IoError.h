#pragma once

#include <stdexcept>
#include <string>

namespace sarnith::platform {

// The input/output error: a failed file operation, carrying the operating
// system's error code (errno) and the path it concerned.
class IoError : public std::runtime_error {
public:
    IoError(int errorCode, std::string path);
    IoError(int errorCode, std::string path, const std::string &message);

    int code() const { return FErrorCode; }
    const std::string &path() const { return FPath; }

private:
    int FErrorCode;
    std::string FPath;
};

// The short file error texts the user sees: "File not found", "Invalid
// filename", "File access denied", or "I/O error " and the number.
std::string fileErrorText(int errorCode);

// Throws IoError for the current errno.
[[noreturn]] void throwLastError(const std::string &path);

} // namespace sarnith::platform
