#include "cabinet/Lzx.h"

#include <cstring>

namespace sarnith::cabinet::lzx {

namespace {

constexpr SlotTable makeSlots()
{
    SlotTable t{};
    t.base[0] = 0;
    for (unsigned slot = 0; slot < kMaxPositionSlots; ++slot) {
        unsigned extra = slot < 4 ? 0 : slot / 2 - 1;
        if (extra > 17)
            extra = 17;
        t.extraBits[slot] = static_cast<std::uint8_t>(extra);
        t.base[slot + 1] = t.base[slot] + (1u << extra);
    }
    return t;
}

std::int32_t load32(const std::uint8_t *p)
{
    std::uint32_t v = p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
    return static_cast<std::int32_t>(v);
}

void store32(std::uint8_t *p, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

template <bool Encode>
void translate(std::uint8_t *frame, std::size_t size, std::uint32_t streamOffset)
{
    if (size <= 10)
        return;
    const std::int32_t fileSize = static_cast<std::int32_t>(kE8TranslationSize);
    // The last ten bytes never start a call: readers stop there too.
    const std::size_t end = size - 10;
    for (std::size_t i = 0; i < end; ++i) {
        if (frame[i] != 0xE8)
            continue;
        const std::int32_t here = static_cast<std::int32_t>(streamOffset + i);
        const std::int32_t value = load32(frame + i + 1);
        if (Encode) {
            if (value >= -here && value < fileSize)
                store32(frame + i + 1, value < fileSize - here ? value + here : value - fileSize);
        } else {
            if (value >= -here && value < fileSize)
                store32(frame + i + 1, value >= 0 ? value - here : value + fileSize);
        }
        i += 4;
    }
}

} // namespace

const SlotTable kSlots = makeSlots();

unsigned positionSlots(int windowBits)
{
    unsigned slots = 0;
    while (slots < kMaxPositionSlots && kSlots.base[slots] < (std::uint32_t{1} << windowBits))
        ++slots;
    return slots;
}

void encodeE8(std::uint8_t *frame, std::size_t size, std::uint32_t streamOffset)
{
    translate<true>(frame, size, streamOffset);
}

void decodeE8(std::uint8_t *frame, std::size_t size, std::uint32_t streamOffset)
{
    translate<false>(frame, size, streamOffset);
}

} // namespace sarnith::cabinet::lzx
