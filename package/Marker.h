#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace sarnith::platform {
class File;
}

namespace sarnith::package {

// The first line of every setup script, the same in the maker and in setup:
// decrypting a script and finding this line first is the only proof that the
// pass phrase was right.
inline constexpr char kMarkerLine[] = "; Created with Sarnith v6.0";

// The maker's home page, named on the script's second line; the main window's
// "Main Page" opens the same address unless a setting moves it.
inline constexpr char kMakerWebAddress[] = "https://www.vantrel.example/";

// A setup script that holds no line at all: empty, or a zero byte first.
class NoScriptLine : public std::runtime_error {
public:
    explicit NoScriptLine(const std::string &path);
};

// Whether the first line of the (decrypted) setup script at `path` is the
// marker line, compared exactly and case-sensitively. Lines end at CR, LF or
// CR LF, and a zero byte ends the text, so the zero bytes that decryption
// leaves at the end change nothing. Throws IoError when the file cannot
// be read and NoScriptLine when it holds no line.
bool checkMarkerLine(const std::string &path);
// The same check on a script held open, read from its start.
bool checkMarkerLine(const platform::File &script);

// The same check on the text of a decrypted script (its first bytes are
// enough: the marker line's length and one more).
enum class MarkerCheck {
    Matches,
    Differs,
    NoLine
};
MarkerCheck checkMarkerText(std::string_view text);

} // namespace sarnith::package
