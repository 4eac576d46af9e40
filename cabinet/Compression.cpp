#include "cabinet/Compression.h"

#include "cabinet/Fci.h"

namespace sarnith::cabinet {

std::string Compression::text() const
{
    return method == Method::Mszip ? std::string("mszip") : "lzx:" + std::to_string(lzxWindowBits);
}

std::uint16_t Compression::fciType() const
{
    return method == Method::Mszip ? tcompTYPE_MSZIP : TCOMPfromLZXWindow(lzxWindowBits);
}

std::optional<Compression> Compression::parse(std::string_view text)
{
    Compression c;
    if (text == "mszip")
        return c;
    c.method = Method::Lzx;
    if (text == "lzx")
        return c;
    if (text.size() == 6 && text.substr(0, 4) == "lzx:" && text[4] >= '1' && text[4] <= '2' && text[5] >= '0'
        && text[5] <= '9') {
        const int bits = (text[4] - '0') * 10 + (text[5] - '0');
        if (bits >= 15 && bits <= 21) {
            c.lzxWindowBits = bits;
            return c;
        }
    }
    return std::nullopt;
}

} // namespace sarnith::cabinet
