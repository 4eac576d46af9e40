#include "platform/StoredAttributes.h"

#include "platform/DosAttributes.h"
#include "platform/windows/WideText.h"

namespace sarnith::platform {

int applyStoredAttributes(int fd, std::uint16_t attributes)
{
    const HANDLE handle = windows::handleOf(fd);
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        return windows::errnoOf(GetLastError());
    DWORD kept = basic.FileAttributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NORMAL);
    if (attributes & kAttrReadOnly)
        kept |= FILE_ATTRIBUTE_READONLY;
    if (attributes & kAttrHidden)
        kept |= FILE_ATTRIBUTE_HIDDEN;
    if (kept == basic.FileAttributes)
        return 0;
    // Zero times leave the file's times as they are.
    FILE_BASIC_INFO change{};
    change.FileAttributes = kept ? kept : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(handle, FileBasicInfo, &change, sizeof change) ? 0
                                                                                     : windows::errnoOf(GetLastError());
}

} // namespace sarnith::platform
