// The install engine as SETUP.EXE runs it, for the wine tests.
//
//   install_probe install SCRIPT   plans and installs SCRIPT (its cabinets
//                                  beside it) into the install root ($DESTDIR,
//                                  else %SystemDrive%\); prints "installing:
//                                  TARGET" per file, then "root: ROOT" and
//                                  "installed: N". Failure lines on standard
//                                  error.
//   install_probe junction LINK TARGET
//                                  makes LINK a junction to the folder TARGET.
//   install_probe root             prints the install root.
//
// Exit status: 0 done, 1 the engine refused or failed, 2 misuse or a failed step.

#include "package/InstallEngine.h"
#include "platform/windows/WideText.h"

#include <winioctl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace sarnith;

namespace {

class Lines : public package::InstallReporter {
public:
    void installing(const std::string &target, std::size_t, std::size_t, std::uint64_t, std::uint64_t) override
    {
        std::printf("installing: %s\n", target.c_str());
    }
    void finished(const std::vector<std::string> &installed) override
    {
        std::printf("installed: %zu\n", installed.size());
    }
};

// The mount-point reparse data of a junction to `target` (an absolute path).
bool makeJunction(const std::string &link, const std::string &target)
{
    const std::wstring linkPath = platform::windows::widePath(link);
    if (!CreateDirectoryW(linkPath.c_str(), nullptr))
        return false;
    const HANDLE folder = CreateFileW(linkPath.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    const std::wstring substitute = L"\\??\\" + platform::windows::wideText(target);
    const std::wstring print = platform::windows::wideText(target);
    const std::size_t pathBytes = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
    std::vector<unsigned char> buffer(8 + 8 + pathBytes);
    auto put16 = [&](std::size_t at, std::size_t value) {
        buffer[at] = static_cast<unsigned char>(value);
        buffer[at + 1] = static_cast<unsigned char>(value >> 8);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buffer.data(), &tag, 4);
    put16(4, 8 + pathBytes);                              // ReparseDataLength
    put16(8, 0);                                          // SubstituteNameOffset
    put16(10, substitute.size() * sizeof(wchar_t));       // SubstituteNameLength
    put16(12, (substitute.size() + 1) * sizeof(wchar_t)); // PrintNameOffset
    put16(14, print.size() * sizeof(wchar_t));            // PrintNameLength
    std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
                (print.size() + 1) * sizeof(wchar_t));
    DWORD returned = 0;
    const bool made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      nullptr, 0, &returned, nullptr);
    CloseHandle(folder);
    return made;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(platform::windows::utf8Text(argv[i]));
    if (args.size() == 2 && args[0] == "install") {
        try {
            Lines lines;
            const std::string root = package::installRoot();
            const package::InstallResult result = package::runInstall(package::planInstall(args[1], root), lines);
            std::printf("root: %s\n", root.c_str());
            std::printf("location: %s\n", package::installedLocation(result.directories).c_str());
            return 0;
        } catch (const package::InstallError &e) {
            for (const std::string &line : package::installFailureLines(e))
                std::fprintf(stderr, "%s\n", line.c_str());
            return 1;
        }
    }
    if (args.size() == 3 && args[0] == "junction") {
        if (makeJunction(args[1], args[2]))
            return 0;
        std::fprintf(stderr, "cannot make the junction: error %lu\n", GetLastError());
        return 2;
    }
    if (args.size() == 1 && args[0] == "root") {
        try {
            std::printf("%s\n", package::installRoot().c_str());
            return 0;
        } catch (const package::InstallError &e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 2;
        }
    }
    std::fprintf(stderr, "usage: install_probe install SCRIPT | junction LINK TARGET | root\n");
    return 2;
}
