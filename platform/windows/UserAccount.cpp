#include "platform/UserAccount.h"

#include "platform/windows/WideText.h"

namespace sarnith::platform {

namespace {

std::string environment(const wchar_t *name)
{
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetEnvironmentVariableW(name, buffer, MAX_PATH + 1);
    return length == 0 || length > MAX_PATH ? std::string() : windows::utf8Text(std::wstring_view(buffer, length));
}

} // namespace

bool runningAsAdministrator()
{
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &administrators))
        return false;
    BOOL member = FALSE;
    if (!CheckTokenMembership(nullptr, administrators, &member))
        member = FALSE;
    FreeSid(administrators);
    return member != FALSE;
}

std::string homeDirectory()
{
    return environment(L"USERPROFILE");
}

std::string systemInstallRoot()
{
    std::string drive = environment(L"SystemDrive");
    if (drive.empty()) {
        // The drive Windows itself lies on.
        wchar_t buffer[MAX_PATH + 1];
        const UINT length = GetSystemWindowsDirectoryW(buffer, MAX_PATH + 1);
        if (length >= 2 && length <= MAX_PATH && buffer[1] == L':')
            drive = windows::utf8Text(std::wstring_view(buffer, 2));
    }
    if (drive.empty())
        return {};
    return drive.back() == '\\' ? drive : drive + "\\";
}

} // namespace sarnith::platform
