#include "support/Attacks.h"

#include <system_error>

namespace fs = std::filesystem;

namespace sarnith::test {

fs::path swapForLink(const fs::path &folder, const fs::path &elsewhere)
{
    fs::path aside = folder;
    aside += ".aside";
    fs::rename(folder, aside);
    fs::create_directory_symlink(elsewhere, folder);
    return aside;
}

CommandResult runAsNobody(const std::vector<std::string> &argv)
{
    std::vector<std::string> words = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    words.insert(words.end(), argv.begin(), argv.end());
    return runProgram(words);
}

void openWayTo(const fs::path &folder)
{
    std::error_code ignored;
    for (fs::path p = folder; !p.empty() && p != p.root_path(); p = p.parent_path())
        fs::permissions(p, fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add, ignored);
}

} // namespace sarnith::test
