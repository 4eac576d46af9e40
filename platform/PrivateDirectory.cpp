#include "platform/PrivateDirectory.h"

#include "platform/File.h"

#include <dirent.h>
#include <unistd.h>

#include <vector>

namespace sarnith::platform {

PrivateDirectory::PrivateDirectory(const std::string &prefix) : FDirectory(Directory::makePrivate(prefix)) {}

PrivateDirectory::~PrivateDirectory()
{
    // Only this user can have put anything here: the files are removed by
    // name through the descriptor of the directory that was made.
    const int folder = FDirectory.handle();
    const int listing = ::dup(folder);
    if (DIR *dir = listing >= 0 ? ::fdopendir(listing) : nullptr) {
        std::vector<std::string> names;
        while (const dirent *entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
        for (const std::string &name : names)
            ::unlinkat(folder, name.c_str(), 0);
    } else if (listing >= 0) {
        ::close(listing);
    }
    ::rmdir(path().c_str());
}

std::string PrivateDirectory::operator/(const std::string &name) const
{
    return path() + kPathSeparator + name;
}

} // namespace sarnith::platform
