#include "platform/ReplacingFile.h"

#include "platform/File.h"
#include "platform/IoError.h"
#include "platform/windows/WideText.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <io.h>
#include <utility>
#include <vector>

namespace sarnith::platform {

using windows::errnoOf;
using windows::handleOf;

namespace {

// A name beside the target for the new file: the target's name, a dot and
// hex digits that differ for each try, process and moment. CREATE_NEW
// refuses a name that is taken, and the next try picks another.
std::string temporaryName(const std::string &target)
{
    static std::atomic<unsigned> counter{0};
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const unsigned long long mix = (static_cast<unsigned long long>(now.QuadPart) * 0x9E3779B97F4A7C15ULL)
                                   ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 40)
                                   ^ (static_cast<unsigned long long>(counter.fetch_add(1)) << 20);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", mix);
    return directoryPart(target) + "." + fileNamePart(target).substr(0, 200) + "." + (hex + 4);
}

// The file is written through this handle and renamed and deleted by it.
constexpr DWORD kRights = GENERIC_READ | GENERIC_WRITE | DELETE;

HANDLE createNew(const std::string &path)
{
    return CreateFileW(windows::widePath(path).c_str(), kRights, FILE_SHARE_READ, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The target's full path in the form the rename call takes.
std::wstring renameTarget(const std::string &target)
{
    const std::wstring wide = windows::wideText(target);
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    const DWORD length = size ? GetFullPathNameW(wide.c_str(), size, full.data(), nullptr) : 0;
    if (length == 0 || length >= size)
        return wide;
    full.resize(length);
    if (full.rfind(L"\\\\?\\", 0) == 0)
        return L"\\??\\" + full.substr(4);
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\??\\UNC\\" + full.substr(2);
    return L"\\??\\" + full;
}

bool renameOver(HANDLE handle, const std::wstring &target)
{
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + (target.size() + 1) * sizeof(wchar_t));
    auto *info = reinterpret_cast<FILE_RENAME_INFO *>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::copy(target.begin(), target.end(), info->FileName);
    return SetFileInformationByHandle(handle, FileRenameInfo, info, static_cast<DWORD>(buffer.size()));
}

// A read-only file at the target refuses to be replaced; it is replaced all
// the same, as on POSIX. Its attribute is cleared through a handle on the
// name itself (a link is not followed), and never on a folder.
bool clearReadOnly(const std::string &target)
{
    const HANDLE handle = CreateFileW(windows::widePath(target).c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    FILE_BASIC_INFO basic{};
    bool cleared = false;
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
        && !(basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) && (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
        FILE_BASIC_INFO change{};
        change.FileAttributes = basic.FileAttributes & ~FILE_ATTRIBUTE_READONLY;
        if (change.FileAttributes == 0)
            change.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        cleared = SetFileInformationByHandle(handle, FileBasicInfo, &change, sizeof change);
    }
    CloseHandle(handle);
    return cleared;
}

} // namespace

ReplacingFile::ReplacingFile(std::string target, mode_t mode, bool) : FTarget(std::move(target))
{
    createBeside(mode, 0);
}

ReplacingFile::ReplacingFile(std::string target, mode_t mode, Exclusive) : FTarget(std::move(target))
{
    if (FTarget.empty() || fileNamePart(FTarget).empty())
        throw IoError(ENOENT, FTarget);
    const HANDLE handle = createNew(FTarget);
    if (handle != INVALID_HANDLE_VALUE) {
        FFd = windows::adoptHandle(handle);
        if (FFd < 0) {
            DeleteFileW(windows::widePath(FTarget).c_str());
            throw IoError(EMFILE, FTarget);
        }
        FTemporary = FTarget;
        FInPlace = true;
        return;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
        throw IoError(errnoOf(error), FTarget);
    createBeside(mode, 0);
}

std::unique_ptr<ReplacingFile> ReplacingFile::createExclusive(std::string target, mode_t mode)
{
    return std::unique_ptr<ReplacingFile>(new ReplacingFile(std::move(target), mode, Exclusive{}));
}

void ReplacingFile::createBeside(mode_t, int)
{
    if (FTarget.empty() || fileNamePart(FTarget).empty())
        throw IoError(ENOENT, FTarget);
    for (int attempt = 0; FFd < 0; ++attempt) {
        FTemporary = temporaryName(FTarget);
        const HANDLE handle = createNew(FTemporary);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == 8) {
                FTemporary.clear();
                throw IoError(errnoOf(error), FTarget);
            }
            continue;
        }
        FFd = windows::adoptHandle(handle);
        if (FFd < 0) {
            DeleteFileW(windows::widePath(FTemporary).c_str());
            FTemporary.clear();
            throw IoError(EMFILE, FTarget);
        }
    }
}

ReplacingFile::~ReplacingFile()
{
    discard();
}

void ReplacingFile::write(const void *buffer, std::size_t size)
{
    int error = 0;
    writeFully(FFd, buffer, size, error);
    if (error) {
        discard();
        throw IoError(error, FTarget);
    }
}

void ReplacingFile::commit(bool flush)
{
    if (FFd < 0)
        throw IoError(EBADF, FTarget);
    const HANDLE handle = handleOf(FFd);
    // Flushed before the rename, so that a crash cannot leave an empty target.
    bool done = !flush || FlushFileBuffers(handle);
    if (done && !FInPlace) {
        // Renamed through the handle it was written by: whatever was put under
        // the new file's name meanwhile is not what takes the target's place.
        const std::wstring target = renameTarget(FTarget);
        done = renameOver(handle, target);
        if (!done && GetLastError() == ERROR_ACCESS_DENIED && clearReadOnly(FTarget))
            done = renameOver(handle, target);
    }
    if (!done) {
        const int error = errnoOf(GetLastError());
        discard();
        throw IoError(error, FTarget);
    }
    FTemporary.clear();
    if (::_close(std::exchange(FFd, -1)) != 0)
        throw IoError(errno, FTarget);
}

void ReplacingFile::discard() noexcept
{
    if (FFd < 0)
        return;
    const HANDLE handle = handleOf(FFd);
    if (!FTemporary.empty()) {
        // Deleted through its handle; a read-only attribute given meanwhile would refuse it.
        FILE_BASIC_INFO normal{};
        normal.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(handle, FileBasicInfo, &normal, sizeof normal);
        FILE_DISPOSITION_INFO dispose{};
        dispose.DeleteFile = TRUE;
        SetFileInformationByHandle(handle, FileDispositionInfo, &dispose, sizeof dispose);
    }
    ::_close(std::exchange(FFd, -1));
    FTemporary.clear();
}

std::unique_ptr<ReplacingFile> replaceKeepingPermissions(const std::string &target)
{
    // The new file is written beside the target and renamed over it; its
    // read-only attribute is the only permission Windows keeps, and the
    // rename clears it (commit) as emptying the file would have had to.
    const DWORD attributes = GetFileAttributesW(windows::widePath(target).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw IoError(IoOperation::Create, EISDIR, target);
    return std::make_unique<ReplacingFile>(target);
}

bool deleteFile(const std::string &path)
{
    return !path.empty() && DeleteFileW(windows::widePath(path).c_str());
}

} // namespace sarnith::platform
