#include "platform/windows/HandleCalls.h"

#include "platform/IoError.h"
#include "platform/windows/WideText.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace sarnith::platform::windows {

bool isOneName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos
           && name.find('\0') == std::string::npos;
}

int errnoOfStatus(NTSTATUS status)
{
    switch (static_cast<unsigned long>(status)) {
    case 0xC00000BAUL: // STATUS_FILE_IS_A_DIRECTORY
        return EISDIR;
    case 0xC0000103UL: // STATUS_NOT_A_DIRECTORY
        return ENOTDIR;
    case 0xC0000035UL: // STATUS_OBJECT_NAME_COLLISION
        return EEXIST;
    case 0xC0000101UL: // STATUS_DIRECTORY_NOT_EMPTY
        return ENOTEMPTY;
    case 0xC000007FUL: // STATUS_DISK_FULL
        return ENOSPC;
    default:
        return errnoOf(RtlNtStatusToDosError(status));
    }
}

HANDLE openAt(HANDLE root, const std::string &name, ACCESS_MASK access, ULONG disposition, ULONG options, int &error,
              void *security)
{
    error = 0;
    if (!isOneName(name)) {
        error = EINVAL;
        return INVALID_HANDLE_VALUE;
    }
    std::wstring wide = wideText(name);
    UNICODE_STRING text;
    text.Buffer = wide.data();
    text.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, root, security);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    const NTSTATUS status =
        NtCreateFile(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, kShareAll,
                     disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (status < 0) {
        error = errnoOfStatus(status);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

FileIdentity identityOfHandle(HANDLE handle, const std::string &path)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        throw IoError(IoOperation::Inspect, errnoOf(GetLastError()), path);
    return {info.dwVolumeSerialNumber, (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

DWORD attributesOf(HANDLE handle)
{
    FILE_BASIC_INFO basic{};
    return GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ? basic.FileAttributes : 0;
}

int renameByHandle(HANDLE handle, HANDLE directory, const std::string &to)
{
    if (!isOneName(to))
        return EINVAL;
    const std::wstring wide = wideText(to);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + (wide.size() + 1) * sizeof(wchar_t));
    auto *info = reinterpret_cast<FILE_RENAME_INFO *>(buffer.data());
    info->ReplaceIfExists = TRUE;
    // The new name is looked up in `directory`, by its handle: the system
    // call itself, since the Win32 wrapper makes a relative name absolute.
    info->RootDirectory = directory;
    info->FileNameLength = static_cast<DWORD>(wide.size() * sizeof(wchar_t));
    std::copy(wide.begin(), wide.end(), info->FileName);
    IO_STATUS_BLOCK io{};
    const NTSTATUS status =
        NtSetInformationFile(handle, &io, info, static_cast<ULONG>(buffer.size()), FileRenameInformation);
    return status < 0 ? errnoOfStatus(status) : 0;
}

} // namespace sarnith::platform::windows
