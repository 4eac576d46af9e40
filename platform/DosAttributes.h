#pragma once

// The DOS date and time live in platform/DosTime.h, included for those who
// need both.
#include "platform/DosTime.h"

#include <cstdint>
#include <string_view>

namespace sarnith::platform {

// The DOS attribute bits, as a cabinet stores them.
constexpr std::uint16_t kAttrReadOnly = 0x01;
constexpr std::uint16_t kAttrHidden = 0x02;
constexpr std::uint16_t kAttrSystem = 0x04;
constexpr std::uint16_t kAttrArchive = 0x20;
// Two bits only cabinets use: run the file after extraction, and a name
// stored as UTF-8 rather than in the code page.
constexpr std::uint16_t kAttrExecute = 0x40;
constexpr std::uint16_t kAttrNameIsUtf8 = 0x80;

// The bits that stand in for a file's: read-only when the owner may not
// write it, hidden when its name begins with ".", archive for regular files;
// never system.
std::uint16_t dosAttributes(std::string_view name, unsigned mode);

} // namespace sarnith::platform
