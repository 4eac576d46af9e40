#include "platform/PrintableText.h"

#include "platform/Utf8.h"

namespace sarnith {

std::string printableText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t cp = 0;
        const std::size_t n = utf8SequenceAt(text, i, cp);
        if (n == 0 || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
            out += '?';
            i += n > 0 ? n : 1;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

} // namespace sarnith
