#include "platform/IoError.h"

#include <cerrno>

namespace sarnith {

EInOutError::EInOutError(int errorCode, std::string path)
    : EInOutError(errorCode, path, fileErrorText(errorCode))
{
}

EInOutError::EInOutError(int errorCode, std::string path, const std::string &message)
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
    throw EInOutError(errno, path);
}

} // namespace sarnith
