#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sarnith::platform {
class File;
}

namespace sarnith::package {

// Profile (INI) files as the platform's profile-string calls treat them.
//
// Reading: section and key names match without regard to case; blanks around
// names and values are dropped; a value in matching double quotes loses them;
// the first matching key wins; lines end in LF or CR LF; a value is cut to its
// first 1023 bytes, on a character boundary. Reading never fails and holds a
// bounded part of one line at a time, whatever the file's size.

// The longest value a read gives, in bytes.
inline constexpr std::size_t kMaxProfileValue = 1023;

// The values of `keys` in `section`, in one pass over the file: std::nullopt
// for a key that is not there, and for every key when the file is missing or
// cannot be read.
// Only a regular file is read: a FIFO or a device counts as unreadable and
// is never waited on.
std::vector<std::optional<std::string>> readProfileStrings(const std::string &path, std::string_view section,
                                                           const std::vector<std::string_view> &keys);
// The same from the open file `file`, read from its start to its end; a
// failure to read throws IoError.
std::vector<std::optional<std::string>> readProfileStrings(const platform::File &file, std::string_view section,
                                                           const std::vector<std::string_view> &keys);

// One value, or `fallback` when the key is missing (or the file is).
std::string readProfileString(const std::string &path, std::string_view section, std::string_view key,
                              const std::string &fallback);

// Sets `key` to `value` in `section`: an existing key's line is replaced,
// otherwise the line key=value is added at the end of the section (the section
// itself at the end of the file when it is missing). Lines end in CR LF. The
// file is replaced whole, so a failure leaves the older content; it throws
// IoError "Unable to write to <path>".
void writeProfileString(const std::string &path, std::string_view section, std::string_view key,
                        std::string_view value);

} // namespace sarnith::package
