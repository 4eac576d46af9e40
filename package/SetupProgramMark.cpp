#include "package/SetupProgramMark.h"

#include "platform/ExecutableImage.h"
#include "platform/File.h"
#include "platform/PrintableText.h"

namespace sarnith::package {

std::string setupProgramProblem(const platform::File &program, const std::string &name)
{
    if ((program.permissions() & 0111) == 0)
        return platform::printableText(name) + " is not executable: the end user cannot start it";
    const std::string mark(kSetupMark, sizeof kSetupMark);
    const auto found = platform::executableSection(program.handle(), kSetupMarkSection, mark.size());
    if (!found || *found != mark)
        return platform::printableText(name) + " is not the setup program Sarnith writes";
    return {};
}

} // namespace sarnith::package
