#include "package/SetupProgramMark.h"

#include "platform/ExecutableImage.h"
#include "platform/File.h"
#include "platform/IoError.h"
#include "platform/PortableExecutable.h"
#include "platform/PrintableText.h"

#include <cerrno>

namespace sarnith::package {

namespace {

// Both marks are compared with their closing zero byte, so a longer text
// that merely begins with one is no mark.
bool marked(const std::optional<std::string> &found, const char *mark, std::size_t size)
{
    return found && *found == std::string_view(mark, size);
}

const char *systemName(SetupTarget target)
{
    return target == SetupTarget::Windows ? "Windows" : "Linux";
}

} // namespace

const char *setupTargetName(SetupTarget target)
{
    return target == SetupTarget::Windows ? "windows" : "linux";
}

std::optional<SetupTarget> parseSetupTarget(std::string_view name)
{
    if (name == "linux")
        return SetupTarget::Linux;
    if (name == "windows")
        return SetupTarget::Windows;
    return std::nullopt;
}

std::optional<SetupTarget> setupProgramTarget(const platform::File &program)
{
    if (marked(platform::executableSection(program.handle(), kSetupMarkSection, sizeof kSetupMark), kSetupMark,
               sizeof kSetupMark))
        return SetupTarget::Linux;
    if (marked(platform::peSection(program.handle(), kWindowsSetupMarkSection, sizeof kWindowsSetupMark),
               kWindowsSetupMark, sizeof kWindowsSetupMark))
        return SetupTarget::Windows;
    return std::nullopt;
}

std::string setupProgramProblem(const platform::File &program, const std::string &name,
                                std::optional<SetupTarget> expected)
{
    const auto target = setupProgramTarget(program);
    if (!target)
        return platform::printableText(name) + " is not the setup program Sarnith writes";
    if (expected && *target != *expected)
        return platform::printableText(name) + " is the setup program for " + systemName(*target) + ", not the one for "
               + systemName(*expected) + " end users";
    // Only a Linux end user needs the execute permission from the package's
    // files; Windows does not read it.
    if (*target == SetupTarget::Linux && (program.permissions() & 0111) == 0)
        return platform::printableText(name) + " is not executable: the end user cannot start it";
    return {};
}

} // namespace sarnith::package

namespace sarnith::package {

std::vector<unsigned char> loadSetupProgram(const std::string &path, SetupTarget target)
{
    const std::string shown = platform::printableText(path);
    const std::string which = std::string("the setup program for ") + systemName(target) + " end users";
    try {
        platform::File file = platform::File::openRegular(path, platform::File::Access::Read);
        if (setupProgramTarget(file) != target)
            throw SetupProgramError(shown + " is not " + which);
        std::vector<unsigned char> bytes;
        unsigned char buffer[1 << 16];
        while (const std::size_t n = file.read(buffer, sizeof buffer))
            bytes.insert(bytes.end(), buffer, buffer + n);
        return bytes;
    } catch (const platform::IoError &e) {
        if (e.code() == ENOENT)
            throw SetupProgramError(which + " is not installed: " + shown
                                    + " is missing (it comes with a Sarnith built with its Windows programs)");
        throw SetupProgramError("cannot read " + which + ", " + shown + ": " + platform::errnoText(e.code()));
    }
}

} // namespace sarnith::package
