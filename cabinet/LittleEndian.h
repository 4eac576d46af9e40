#pragma once

// The cabinet format's numbers: little-endian, whatever the machine. The one
// place they are taken apart and put together.

#include <cstdint>
#include <string>

namespace sarnith::cabinet {

inline std::uint16_t getLe16(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t getLe32(const std::uint8_t *p)
{
    return getLe16(p) | std::uint32_t(getLe16(p + 2)) << 16;
}

inline void putLe16(std::uint8_t *p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void putLe32(std::uint8_t *p, std::uint32_t v)
{
    putLe16(p, v);
    putLe16(p + 2, v >> 16);
}

// The same appended to bytes being built.
inline void appendLe16(std::string &out, std::uint32_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
}

inline void appendLe32(std::string &out, std::uint32_t v)
{
    appendLe16(out, v & 0xFFFF);
    appendLe16(out, v >> 16);
}

inline void appendLe64(std::string &out, std::uint64_t v)
{
    appendLe32(out, static_cast<std::uint32_t>(v));
    appendLe32(out, static_cast<std::uint32_t>(v >> 32));
}

} // namespace sarnith::cabinet
