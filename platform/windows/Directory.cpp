#include "platform/Directory.h"

#include "platform/IoError.h"
#include "platform/Random.h"
#include "platform/windows/HandleCalls.h"
#include "platform/windows/WideText.h"

#include <cerrno>
#include <cstdio>
#include <sddl.h>
#include <vector>

// A directory on Windows: files opened, created, renamed and removed by a
// name relative to the directory's handle (NtCreateFile with a root
// directory, the Windows form of the *at calls), so that a folder swapped
// for a junction after it was opened changes nothing. What the install
// engine adds (children, status, space) is in DirectoryEntries.cpp.

namespace sarnith::platform {

using windows::attributesOf;
using windows::errnoOf;
using windows::errnoOfStatus;
using windows::handleOf;
using windows::identityOfHandle;
using windows::isOneName;
using windows::kDirectoryRights;
using windows::kShareAll;
using windows::openAt;

namespace {

File adoptFile(HANDLE handle, const std::string &path, IoOperation operation)
{
    const int fd = windows::adoptHandle(handle);
    if (fd < 0)
        throw IoError(operation, EMFILE, path);
    return File::adopt(fd, path);
}

std::string randomHex(std::size_t bytes)
{
    std::vector<unsigned char> random(bytes);
    systemRandomBytes(random.data(), random.size());
    std::string text;
    for (unsigned char b : random) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        text += two;
    }
    return text;
}

// A security descriptor that lets only the user running this program in:
// the decrypted files are secrets in the clear.
class OwnerOnly {
public:
    OwnerOnly()
    {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size);
        wchar_t *sid = nullptr;
        if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)
            && ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &sid)) {
            const std::wstring text = std::wstring(L"D:P(A;OICI;FA;;;") + sid + L")";
            ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &FDescriptor, nullptr);
            LocalFree(sid);
        }
        CloseHandle(token);
    }
    ~OwnerOnly()
    {
        if (FDescriptor)
            LocalFree(FDescriptor);
    }
    OwnerOnly(const OwnerOnly &) = delete;
    OwnerOnly &operator=(const OwnerOnly &) = delete;

    void *descriptor() const { return FDescriptor; }

private:
    PSECURITY_DESCRIPTOR FDescriptor = nullptr;
};

} // namespace

FileIdentity identityOf(const File &file)
{
    return identityOfHandle(handleOf(file.handle()), file.path());
}

Directory Directory::open(const std::string &path)
{
    const HANDLE handle = CreateFileW(windows::widePath(path.empty() ? "." : path).c_str(),
                                      FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL,
                                      kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw IoError(IoOperation::Open, errnoOf(GetLastError()), path);
    if (!(attributesOf(handle) & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(handle);
        throw IoError(IoOperation::Open, ENOTDIR, path);
    }
    const int fd = windows::adoptHandle(handle);
    if (fd < 0)
        throw IoError(IoOperation::Open, EMFILE, path);
    return Directory(fd, path);
}

Directory Directory::makePrivate(const std::string &prefix)
{
    const Directory temporary = open(temporaryDirectory());
    const OwnerOnly security;
    if (!security.descriptor())
        throw IoError(IoOperation::Create, EACCES, temporary.pathOf(prefix), "Cannot describe the current user");
    for (int attempt = 0;; ++attempt) {
        const std::string name = prefix + randomHex(6);
        int error = 0;
        const HANDLE handle = openAt(handleOf(temporary.handle()), name, kDirectoryRights | DELETE, FILE_CREATE,
                                     FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, error, security.descriptor());
        if (handle == INVALID_HANDLE_VALUE) {
            if (error == EEXIST && attempt < 100)
                continue;
            throw IoError(IoOperation::Create, error, temporary.pathOf(name));
        }
        const int fd = windows::adoptHandle(handle);
        if (fd < 0)
            throw IoError(IoOperation::Create, EMFILE, temporary.pathOf(name));
        return Directory(fd, temporary.pathOf(name));
    }
}

Directory Directory::duplicate() const
{
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), handleOf(FFd), GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        throw IoError(IoOperation::Open, errnoOf(GetLastError()), FPath);
    const int fd = windows::adoptHandle(copy);
    if (fd < 0)
        throw IoError(IoOperation::Open, EMFILE, FPath);
    return Directory(fd, FPath);
}

FileIdentity Directory::identity() const
{
    return identityOfHandle(handleOf(FFd), FPath);
}

std::string Directory::pathOf(const std::string &name) const
{
    if (FPath.empty())
        return name;
    const char last = FPath.back();
    return last == '\\' || last == '/' ? FPath + name : FPath + '\\' + name;
}

File Directory::openRegular(const std::string &name) const
{
    int error = 0;
    const HANDLE handle = openAt(handleOf(FFd), name, GENERIC_READ, FILE_OPEN, FILE_NON_DIRECTORY_FILE, error);
    if (handle == INVALID_HANDLE_VALUE)
        throw IoError(IoOperation::Open, error, pathOf(name));
    File file = adoptFile(handle, pathOf(name), IoOperation::Open);
    if (GetFileType(handle) != FILE_TYPE_DISK)
        throw IoError(IoOperation::Open, EINVAL, pathOf(name), "Not a regular file");
    return file;
}

File Directory::openPlainFile(const std::string &name) const
{
    int error = 0;
    const HANDLE handle =
        openAt(handleOf(FFd), name, GENERIC_READ, FILE_OPEN, FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, error);
    if (handle == INVALID_HANDLE_VALUE)
        throw IoError(IoOperation::Open, error, pathOf(name));
    File file = adoptFile(handle, pathOf(name), IoOperation::Open);
    if (attributesOf(handle) & FILE_ATTRIBUTE_REPARSE_POINT)
        throw IoError(IoOperation::Open, ELOOP, pathOf(name));
    if (GetFileType(handle) != FILE_TYPE_DISK)
        throw IoError(IoOperation::Open, EINVAL, pathOf(name), "Not a regular file");
    return file;
}

File Directory::createExclusive(const std::string &name, mode_t) const
{
    int error = 0;
    const HANDLE handle = openAt(handleOf(FFd), name, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_CREATE,
                                 FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, error);
    if (handle == INVALID_HANDLE_VALUE)
        throw IoError(IoOperation::Create, error, pathOf(name));
    return adoptFile(handle, pathOf(name), IoOperation::Create);
}

File Directory::createHidden(const std::string &stem, std::string &name, mode_t mode) const
{
    for (int attempt = 0;; ++attempt) {
        const std::string candidate = "." + stem.substr(0, 200) + "." + randomHex(6);
        try {
            File file = createExclusive(candidate, mode);
            name = candidate;
            return file;
        } catch (const IoError &e) {
            if (e.code() != EEXIST || attempt >= 100)
                throw;
        }
    }
}

void Directory::rename(const std::string &from, const std::string &to) const
{
    renameInto(from, *this, to);
}

void Directory::renameInto(const std::string &from, const Directory &target, const std::string &to) const
{
    if (!isOneName(to))
        throw IoError(IoOperation::Rename, EINVAL, target.pathOf(to));
    int error = 0;
    const HANDLE handle = openAt(handleOf(FFd), from, DELETE, FILE_OPEN, FILE_OPEN_REPARSE_POINT, error);
    if (handle == INVALID_HANDLE_VALUE)
        throw IoError(IoOperation::Rename, error, pathOf(from));
    error = windows::renameByHandle(handle, handleOf(target.handle()), to);
    CloseHandle(handle);
    if (error != 0)
        throw IoError(IoOperation::Rename, error, target.pathOf(to));
}

std::optional<FileIdentity> Directory::identityAt(const std::string &name) const
{
    int error = 0;
    const HANDLE handle = openAt(handleOf(FFd), name, FILE_READ_ATTRIBUTES, FILE_OPEN, FILE_OPEN_REPARSE_POINT, error);
    if (handle == INVALID_HANDLE_VALUE) {
        if (error == ENOENT)
            return std::nullopt;
        throw IoError(IoOperation::Inspect, error, pathOf(name));
    }
    std::optional<FileIdentity> identity;
    try {
        identity = identityOfHandle(handle, pathOf(name));
    } catch (...) {
        CloseHandle(handle);
        throw;
    }
    CloseHandle(handle);
    return identity;
}

bool Directory::removeIfSame(const std::string &name, const FileIdentity &identity, bool directory) const
{
    int error = 0;
    const HANDLE handle =
        openAt(handleOf(FFd), name, DELETE | FILE_READ_ATTRIBUTES, FILE_OPEN,
               FILE_OPEN_REPARSE_POINT | (directory ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE), error);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    bool removed = false;
    try {
        if (identityOfHandle(handle, pathOf(name)) == identity) {
            FILE_DISPOSITION_INFO disposition{};
            disposition.DeleteFile = TRUE;
            removed = SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
        }
    } catch (const IoError &) {
        removed = false;
    }
    CloseHandle(handle);
    return removed;
}

} // namespace sarnith::platform
