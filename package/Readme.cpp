#include "package/Readme.h"

#include "platform/File.h"
#include "platform/IoError.h"

namespace sarnith::package {

std::optional<std::string> readReadme(const std::string &packageDirectory, const std::string &name)
{
    if (name.empty())
        return std::nullopt;
    const std::string path = name.front() == platform::kPathSeparator || packageDirectory.empty()
                                 ? name
                                 : packageDirectory + platform::kPathSeparator + name;
    try {
        platform::File file = platform::File::openRegular(path, platform::File::Access::Read);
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
