#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sarnith::package {

// A name the setup script cannot carry as written: the script writes names
// unquoted, so a line break, a "[" or a "=" in one would change what the
// script says, a blank at either end would be lost, and two files of one
// name would leave one of them behind.
class ScriptNameError : public std::runtime_error {
public:
    ScriptNameError(std::string name, const std::string &reason);

    // The name at fault, as given.
    const std::string &name() const { return FName; }

private:
    std::string FName;
};

// Why `name` cannot stand in the setup script as written, or none when it
// can: a control character, one of , ; = " [ ], or a blank at either end.
std::optional<std::string> scriptNameProblem(const std::string &name);

// Checks everything the setup script will carry before anything is written:
// the package name, the install directory (whose "\" and "/" separate its
// parts) and every file name, and that no two files share a name as the
// install engine compares them (ASCII letters in either case). Throws
// ScriptNameError naming the first name at fault and the reason.
void checkScriptNames(const std::string &packageName, const std::string &installDirectory,
                      const std::vector<std::string> &fileNames);

} // namespace sarnith::package
