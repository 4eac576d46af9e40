#include "package/Readme.h"

#include "platform/Directory.h"
#include "platform/File.h"
#include "platform/IoError.h"

namespace sarnith::package {

platform::File openReadme(const std::string &packageDirectory, const PackageDescription &package)
{
    return platform::Directory::open(packageDirectory).openPlainFile(package.readme);
}

std::optional<std::string> readReadme(const std::string &packageDirectory, const PackageDescription &package)
{
    if (package.readme.empty() || !fileNameProblem(package, PackageFileKey::Readme).empty())
        return std::nullopt;
    try {
        platform::File file = openReadme(packageDirectory, package);
        std::string text(kMaxReadmeBytes + 1, '\0');
        text.resize(file.read(text.data(), text.size()));
        if (text.size() > kMaxReadmeBytes) {
            text.resize(kMaxReadmeBytes);
            // Drop a character cut in two: its continuation bytes, then its lead byte.
            std::size_t keep = text.size();
            std::size_t back = 0;
            while (back < 3 && keep > 0 && (static_cast<unsigned char>(text[keep - 1]) & 0xC0) == 0x80) {
                --keep;
                ++back;
            }
            if (keep > 0) {
                const auto lead = static_cast<unsigned char>(text[keep - 1]);
                const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
                if (length > back + 1)
                    text.resize(keep - 1);
            }
        }
        return text;
    } catch (const platform::IoError &) {
        return std::nullopt;
    }
}

} // namespace sarnith::package
