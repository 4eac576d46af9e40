// The package gate as SETUP.EXE runs it, for the wine tests: the package in
// the current folder, the pass phrase on standard input (UTF-8, one line),
// passed through the wide-character form a window's field gives. Copies what
// the gate decrypted into the folder named by the first argument (script.inf,
// cabinet.cab) and shows who may open the private folder (its access list),
// then lets the gate remove that folder and says whether it is gone.
//
// Exit status: 0 unlocked, 1 wrong pass phrase, 2 the gate refused (its
// message on standard error), 3 misuse.

#include "package/PackageDescription.h"
#include "package/Unlock.h"
#include "platform/File.h"
#include "platform/windows/WideText.h"

#include <aclapi.h>
#include <cstdio>
#include <sddl.h>
#include <string>

using namespace sarnith;

namespace {

std::string standardInput()
{
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

void copyOut(const platform::File &from, const std::string &to)
{
    platform::File out = platform::File::create(to);
    std::string bytes(static_cast<std::size_t>(from.size()), '\0');
    bytes.resize(from.readAt(bytes.data(), bytes.size(), 0));
    out.write(bytes.data(), bytes.size());
    out.close();
}

// The access list of the folder at `path`, in the system's text form.
std::string accessList(const std::string &path)
{
    const HANDLE folder = CreateFileW(platform::windows::widePath(path).c_str(), READ_CONTROL,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return "(cannot open)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::string text = "(none)";
    if (GetSecurityInfo(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                        nullptr, nullptr, nullptr, nullptr, &descriptor)
        == ERROR_SUCCESS) {
        wchar_t *sddl = nullptr;
        if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                 &sddl, nullptr)) {
            text = platform::windows::utf8Text(sddl);
            LocalFree(sddl);
        }
        LocalFree(descriptor);
    }
    CloseHandle(folder);
    return text;
}

bool exists(const std::string &path)
{
    return GetFileAttributesW(platform::windows::widePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: gate_probe OUTPUT-FOLDER < PASS-PHRASE\n");
        return 3;
    }
    const std::string output = argv[1];
    const std::string phrase = platform::windows::utf8Text(platform::windows::wideText(standardInput()));
    std::string privateFolder;
    int status = 0;
    {
        package::PackageGate gate(".", package::readPackageDescription("."));
        try {
            if (!gate.unlockSetupScript(phrase)) {
                status = 1;
            } else {
                gate.unlockCabinet(phrase);
                copyOut(gate.script(), output + "\\script.inf");
                copyOut(gate.cabinet(), output + "\\cabinet.cab");
            }
        } catch (const package::UnlockError &e) {
            std::fprintf(stderr, "%s\n", e.what());
            status = 2;
        }
        privateFolder = gate.decryptedDirectory();
        std::printf("private: %s\n", privateFolder.c_str());
        if (!privateFolder.empty())
            std::printf("access: %s\n", accessList(privateFolder).c_str());
    }
    std::printf("left behind: %s\n", !privateFolder.empty() && exists(privateFolder) ? "yes" : "no");
    return status;
}
