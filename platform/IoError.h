#pragma once

#include <stdexcept>
#include <string>

namespace sarnith {

// The input/output error: a failed file operation, carrying the operating
// system's error code (errno) and the path it concerned.
class EInOutError : public std::runtime_error {
public:
    EInOutError(int errorCode, std::string path);
    EInOutError(int errorCode, std::string path, const std::string &message);

    int ErrorCode() const { return FErrorCode; }
    const std::string &Path() const { return FPath; }

private:
    int FErrorCode;
    std::string FPath;
};

// The short file error texts the user sees: "File not found", "Invalid
// filename", "File access denied", or "I/O error " and the number.
std::string fileErrorText(int errorCode);

// Throws EInOutError for the current errno.
[[noreturn]] void throwLastError(const std::string &path);

} // namespace sarnith
