#include "platform/File.h"

#include "platform/IoError.h"
#include "platform/Random.h"
#include "platform/windows/WideText.h"

#include <cerrno>
#include <cstdio>

// Apart from File.cpp: the random source it needs is a DLL of its own, which
// a program that makes no temporary file (the self-extractor stub) does not
// import.

namespace sarnith::platform {

using windows::errnoOf;

File File::createTemporary(const std::string &prefix, std::string &path)
{
    for (unsigned attempt = 0;; ++attempt) {
        unsigned char random[6];
        systemRandomBytes(random, sizeof random);
        char hex[13];
        std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x%02x%02x", random[0], random[1], random[2], random[3],
                      random[4], random[5]);
        const std::string name = temporaryDirectory() + "\\" + prefix + hex;
        const HANDLE handle =
            CreateFileW(windows::widePath(name).c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD failure = GetLastError();
            if (failure == ERROR_FILE_EXISTS && attempt < 100)
                continue;
            throw IoError(IoOperation::Create, errnoOf(failure), name);
        }
        const int fd = windows::adoptHandle(handle);
        if (fd < 0)
            throw IoError(IoOperation::Create, EMFILE, name);
        path = name;
        return File(fd, path);
    }
}

} // namespace sarnith::platform
