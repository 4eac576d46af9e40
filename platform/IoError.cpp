#include "platform/IoError.h"

#include <cerrno>
#include <system_error>

namespace sarnith::platform {

IoError::IoError(IoOperation operation, int errorCode, std::string path)
    : IoError(operation, errorCode, std::move(path), fileErrorText(errorCode))
{
}

IoError::IoError(IoOperation operation, int errorCode, std::string path, const std::string &message)
    : std::runtime_error(message), FOperation(operation), FErrorCode(errorCode), FPath(std::move(path))
{
}

IoError::IoError(int errorCode, std::string path) : IoError(IoOperation::Unknown, errorCode, std::move(path)) {}

IoError::IoError(int errorCode, std::string path, const std::string &message)
    : IoError(IoOperation::Unknown, errorCode, std::move(path), message)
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

std::string errnoText(int errorCode)
{
    // The C library's words, without strerror's shared buffer.
    return std::generic_category().message(errorCode);
}

std::string_view operationWords(IoOperation operation)
{
    switch (operation) {
    case IoOperation::Open:
        return "open";
    case IoOperation::Create:
        return "create";
    case IoOperation::Read:
        return "read";
    case IoOperation::Write:
        return "write";
    case IoOperation::Seek:
        return "seek in";
    case IoOperation::Flush:
        return "flush";
    case IoOperation::Close:
        return "close";
    case IoOperation::Inspect:
        return "look at";
    case IoOperation::SetAttributes:
        return "set the attributes of";
    case IoOperation::Rename:
        return "rename";
    case IoOperation::Link:
        return "link";
    case IoOperation::Remove:
        return "remove";
    case IoOperation::Unknown:
        break;
    }
    return {};
}

std::string causeText(const IoError &error)
{
    const std::string_view verb = operationWords(error.operation());
    if (verb.empty())
        return errnoText(error.code());
    return "cannot " + std::string(verb) + ": " + errnoText(error.code());
}

void throwLastError(IoOperation operation, const std::string &path)
{
    throw IoError(operation, errno, path);
}

} // namespace sarnith::platform
