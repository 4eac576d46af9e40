#include "platform/Utf8.h"

#include <cstdint>

namespace sarnith::platform {

std::size_t utf8SequenceAt(std::string_view s, std::size_t i, std::uint32_t &codePoint)
{
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra;
    std::uint32_t cp;
    if (c < 0x80) {
        codePoint = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (extra >= s.size() - i)
        return 0;
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    static const std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    codePoint = cp;
    return extra + 1;
}

bool isValidUtf8(std::string_view s)
{
    std::uint32_t cp;
    for (std::size_t i = 0, n; i < s.size(); i += n)
        if ((n = utf8SequenceAt(s, i, cp)) == 0)
            return false;
    return true;
}

std::size_t utf8Length(std::string_view text)
{
    std::size_t length = 0;
    for (unsigned char c : text)
        length += (c & 0xC0) != 0x80;
    return length;
}

std::string latin1ToUtf8(std::string_view bytes)
{
    // Exactly as long as it will be: a cabinet's list holds one of these
    // per file, and a short name then needs no memory of its own.
    std::size_t size = bytes.size();
    for (unsigned char c : bytes)
        size += c >= 0x80;
    std::string out;
    out.reserve(size);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace sarnith::platform
