#include "platform/PrivateDirectory.h"

#include "platform/File.h"
#include "platform/IoError.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace sarnith::platform {

PrivateDirectory::PrivateDirectory(const std::string &prefix)
{
    std::string pattern = temporaryDirectory();
    if (!pattern.empty() && pattern.back() != kPathSeparator)
        pattern += kPathSeparator;
    pattern += prefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throwLastError(IoOperation::Create, pattern);
    FPath = pattern;
    FFd = ::open(FPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (FFd < 0) {
        const int error = errno;
        ::rmdir(FPath.c_str());
        throw IoError(IoOperation::Open, error, FPath);
    }
}

PrivateDirectory::~PrivateDirectory()
{
    // Only this user can have put anything here: the files are removed by
    // name through the descriptor of the directory that was made.
    const int listing = ::dup(FFd);
    if (DIR *dir = listing >= 0 ? ::fdopendir(listing) : nullptr) {
        std::vector<std::string> names;
        while (const dirent *entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
        for (const std::string &name : names)
            ::unlinkat(FFd, name.c_str(), 0);
    } else if (listing >= 0) {
        ::close(listing);
    }
    ::close(FFd);
    ::rmdir(FPath.c_str());
}

std::string PrivateDirectory::operator/(const std::string &name) const
{
    return FPath + kPathSeparator + name;
}

} // namespace sarnith::platform
