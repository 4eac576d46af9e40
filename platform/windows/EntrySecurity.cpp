#include "platform/Directory.h"

#include "platform/IoError.h"
#include "platform/windows/HandleCalls.h"
#include "platform/windows/WideText.h"

#include <aclapi.h>
#include <cerrno>
#include <sddl.h>
#include <vector>

// Whose a file is and who else may change it, read from its security
// descriptor. EntryStatus keeps the POSIX shape: `owner` is 0 for the
// accounts trusted as the administrator is on POSIX (the user running this
// program, the Administrators group, the system, the installer service) and
// 1 for anyone else; `mode` holds the type (directory, regular file, a
// reparse point as a link) and the "others may write" bit 0002 when the
// access list lets anyone but those and the file's own owner add, change,
// remove or take over the file.

namespace sarnith::platform {

namespace {

constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kLink = 0120000;
constexpr std::uint32_t kDirectory = 0040000;
constexpr std::uint32_t kRegular = 0100000;
constexpr std::uint32_t kOthersWrite = 0002;

constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC
                                     | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;

class Sid {
public:
    explicit Sid(const char *text) { ConvertStringSidToSidA(text, &FSid); }
    ~Sid()
    {
        if (FSid)
            LocalFree(FSid);
    }
    Sid(const Sid &) = delete;
    Sid &operator=(const Sid &) = delete;
    bool is(PSID other) const { return FSid && other && EqualSid(FSid, other); }

private:
    PSID FSid = nullptr;
};

// The user this program runs as.
std::vector<unsigned char> currentUser()
{
    std::vector<unsigned char> buffer;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return buffer;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    buffer.resize(size);
    if (!size || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        buffer.clear();
    CloseHandle(token);
    return buffer;
}

bool trusted(PSID sid)
{
    static const Sid administrators("S-1-5-32-544");
    static const Sid system("S-1-5-18");
    static const Sid installer("S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464");
    static const std::vector<unsigned char> user = currentUser();
    if (!sid || !IsValidSid(sid))
        return false;
    if (!user.empty() && EqualSid(reinterpret_cast<const TOKEN_USER *>(user.data())->User.Sid, sid))
        return true;
    return administrators.is(sid) || system.is(sid) || installer.is(sid);
}

// Whether `dacl` lets anyone but the trusted accounts and `owner` write.
bool othersMayWrite(PACL dacl, PSID owner)
{
    if (!dacl)
        return true; // no access list: everyone may do everything
    static const Sid creatorOwner("S-1-3-0");
    static const Sid ownerRights("S-1-3-4");
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void *entry = nullptr;
        if (!GetAce(dacl, i, &entry))
            return true;
        const auto *header = static_cast<const ACE_HEADER *>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        const auto *allowed = static_cast<const ACCESS_ALLOWED_ACE *>(entry);
        if (!(allowed->Mask & kWriteRights))
            continue;
        PSID sid = const_cast<DWORD *>(&allowed->SidStart);
        if (trusted(sid) || (owner && EqualSid(sid, owner)) || creatorOwner.is(sid) || ownerRights.is(sid))
            continue;
        return true;
    }
    return false;
}

} // namespace

bool EntryStatus::isLink() const
{
    return (mode & kTypeMask) == kLink;
}

bool EntryStatus::isDirectory() const
{
    return (mode & kTypeMask) == kDirectory;
}

bool EntryStatus::writableByOthers() const
{
    return (mode & kOthersWrite) != 0;
}

bool EntryStatus::ownedByUsOrAdministrator() const
{
    return owner == 0;
}

namespace windows {

EntryStatus statusOfHandle(HANDLE handle, const std::string &path)
{
    EntryStatus status;
    status.identity = identityOfHandle(handle, path);
    const DWORD attributes = attributesOf(handle);
    status.mode = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? kLink
                  : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? kDirectory
                                                              : kRegular;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD failure =
        GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &dacl, nullptr, &descriptor);
    if (failure != ERROR_SUCCESS)
        throw IoError(IoOperation::Inspect, errnoOf(failure), path, "Cannot read who owns it");
    status.owner = trusted(owner) ? 0 : 1;
    if (othersMayWrite(dacl, owner))
        status.mode |= kOthersWrite;
    LocalFree(descriptor);
    return status;
}

} // namespace windows

} // namespace sarnith::platform
