#include "package/ScriptNames.h"

#include "package/InstallScript.h"
#include "platform/PrintableText.h"

#include <unordered_map>

namespace sarnith::package {

namespace {

constexpr char kSpecial[] = ",;=\"[]";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

ScriptNameError::ScriptNameError(std::string name, const std::string &reason)
    : std::runtime_error("The setup script cannot hold the name \"" + platform::printableText(name) + "\": " + reason
                         + "."),
      FName(std::move(name))
{
}

std::optional<std::string> scriptNameProblem(const std::string &name)
{
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F)
            return std::string("it holds a control character (a line break, a tab or the like)");
        if (std::string_view(kSpecial).find(static_cast<char>(c)) != std::string_view::npos)
            return "it holds the character " + std::string(1, static_cast<char>(c))
                   + ", which the setup script would read as part of its own text";
    }
    if (!name.empty() && isBlank(name.front()))
        return std::string("it begins with a blank, which the setup script would drop");
    if (!name.empty() && isBlank(name.back()))
        return std::string("it ends with a blank, which the setup script would drop");
    return std::nullopt;
}

void checkScriptNames(const std::string &packageName, const std::string &installDirectory,
                      const std::vector<std::string> &fileNames)
{
    if (auto problem = scriptNameProblem(packageName))
        throw ScriptNameError(packageName, "the package name cannot be used: " + *problem);
    if (auto problem = scriptNameProblem(installDirectory))
        throw ScriptNameError(installDirectory, "the install directory cannot be used: " + *problem);
    std::unordered_map<std::string, const std::string *> seen;
    for (const std::string &name : fileNames) {
        if (auto problem = scriptNameProblem(name))
            throw ScriptNameError(name, *problem);
        auto [at, added] = seen.try_emplace(lowerCaseName(name), &name);
        if (!added)
            throw ScriptNameError(name, "another file of the list has the same name (\""
                                            + platform::printableText(*at->second)
                                            + "\"), and only one of them could be installed");
    }
}

} // namespace sarnith::package
