#include "platform/IoError.h"

#include <cerrno>

namespace sarnith::platform {

IoError::IoError(int errorCode, std::string path) : IoError(errorCode, path, fileErrorText(errorCode)) {}

IoError::IoError(int errorCode, std::string path, const std::string &message)
    : std::runtime_error(message), FErrorCode(errorCode), FPath(std::move(path))
{
}

std::string fileErrorText(int errorCode)
{
    switch (errorCode) {
    case ENOENT:
        return "File not found";
    case ENOTDIR:
    case ENAMETOOLONG:
    case EISDIR:
        return "Invalid filename";
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        return "File access denied";
    default:
        return "I/O error " + std::to_string(errorCode);
    }
}

void throwLastError(const std::string &path)
{
    throw IoError(errno, path);
}

} // namespace sarnith::platform
