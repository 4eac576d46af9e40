#pragma once

// The handle-relative calls that the Windows directory code is made of: a
// name opened or created in a directory by the directory's handle
// (NtCreateFile with a root directory, the Windows form of the *at calls),
// and what a handle tells about its file.

#include "platform/Directory.h"
#include "platform/FileIdentity.h"

#include <windows.h>

#include <string>
#include <winternl.h>

namespace sarnith::platform::windows {

// Every handle opened here: others may read, write and delete beside us, as
// POSIX lets them; what we rely on is checked through the handle itself.
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What the directories the engine walks and makes are opened for: listed,
// passed through, added to, their access list read (their status).
constexpr ACCESS_MASK kDirectoryRights = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | FILE_ADD_FILE
                                         | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | READ_CONTROL;

// One name in a directory: no separator, no stream, not "." or "..".
bool isOneName(const std::string &name);

// The errno value that stands for an NTSTATUS.
int errnoOfStatus(NTSTATUS status);

// Opens or creates `name` in the directory `root`; the errno value of a
// failure goes to `error`, with INVALID_HANDLE_VALUE returned.
HANDLE openAt(HANDLE root, const std::string &name, ACCESS_MASK access, ULONG disposition, ULONG options, int &error,
              void *security = nullptr);

// The volume serial number and file index of the open file; throws IoError
// naming `path`.
FileIdentity identityOfHandle(HANDLE handle, const std::string &path);

// The file attributes of the open file; 0 when they cannot be read.
DWORD attributesOf(HANDLE handle);

// The identity, type, owner and "others may write" of the open file, from its
// security descriptor (EntrySecurity.cpp); the handle needs READ_CONTROL.
EntryStatus statusOfHandle(HANDLE handle, const std::string &path);

// Renames the file open as `handle` to `to` in the directory `directory`,
// replacing a file there; the errno value of a failure, or 0.
int renameByHandle(HANDLE handle, HANDLE directory, const std::string &to);

// Closes a handle when it goes out of scope.
class HandleCloser {
public:
    explicit HandleCloser(HANDLE handle) : FHandle(handle) {}
    ~HandleCloser()
    {
        if (FHandle != INVALID_HANDLE_VALUE && FHandle != nullptr)
            CloseHandle(FHandle);
    }
    HandleCloser(const HandleCloser &) = delete;
    HandleCloser &operator=(const HandleCloser &) = delete;

private:
    HANDLE FHandle;
};

} // namespace sarnith::platform::windows
