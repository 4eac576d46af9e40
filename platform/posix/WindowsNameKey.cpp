#include "platform/WindowsNames.h"

#include "platform/Utf8.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace sarnith::platform {

namespace {

// The C library's Unicode letter cases, whatever locale the program runs in;
// none when the system lacks the C.UTF-8 locale (then ASCII letters only).
locale_t unicodeCases()
{
    static const locale_t cases = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    return cases;
}

void appendUtf8(std::string &out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string windowsNameKey(std::string_view name)
{
    const locale_t cases = unicodeCases();
    std::string key;
    key.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        std::uint32_t c = 0;
        const std::size_t length = utf8SequenceAt(name, i, c);
        if (length == 0) {
            key += name[i++];
            continue;
        }
        i += length;
        if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        else if (c >= 0x80 && cases != locale_t(nullptr)) {
            // Windows maps each UTF-16 unit on its own: a letter beyond the
            // basic plane keeps its case.
            const std::wint_t upper = ::towupper_l(static_cast<std::wint_t>(c), cases);
            if (c < 0x10000 && upper < 0x10000 && upper != 0)
                c = static_cast<std::uint32_t>(upper);
        }
        appendUtf8(key, c);
    }
    return key;
}

} // namespace sarnith::platform
