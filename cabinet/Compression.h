#pragma once

// The compression a cabinet is written with, as the command line and the
// settings spell it: "mszip", or "lzx" with the window's bits ("lzx:15" to
// "lzx:21"; "lzx" alone is "lzx:21").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sarnith::cabinet {

struct Compression {
    enum class Method {
        Mszip,
        Lzx
    };
    Method method = Method::Mszip;
    int lzxWindowBits = 21;

    // "mszip" or "lzx:N".
    std::string text() const;
    // The compression type FCIAddFile takes.
    std::uint16_t fciType() const;
    // Nothing for any other spelling.
    static std::optional<Compression> parse(std::string_view text);

    bool operator==(const Compression &) const = default;
};

// The spellings parse() takes, for usage texts.
inline constexpr char kCompressionChoices[] = "mszip|lzx[:15-21]";

} // namespace sarnith::cabinet
