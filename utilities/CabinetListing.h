#pragma once

#include "platform/ChildProcess.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace sarnith::utilities {

// The listing file, in the current directory; each listing replaces it.
inline constexpr char kListingFile[] = "cabinf.txt";
inline constexpr char kListingError[] = "There was an error getting the required information";

// The listing stands in for the interpreter line "COMMAND.COM /c cabarc.exe l
// NAME > cabinf.TXT", which held at most this many characters.
inline constexpr std::size_t kMaxCommandLine = 512;
std::size_t commandLineLength(const std::string &name);

// The name as the lister receives it: one argument, with the double quotes
// around it removed as the interpreter would remove them.
std::string listerArgument(const std::string &name);

class ListingError : public std::runtime_error {
public:
    ListingError() : std::runtime_error(kListingError) {}
};

// Starts `cabarc l NAME` with its output going to the listing file. Throws
// ListingError for a name too long for the command line and IoError
// when the listing file cannot be made; false when the lister cannot be
// started, in which case an earlier listing file is left as it was.
bool startListing(platform::ChildProcess &process, const std::string &cabarc, const std::string &name);

// The lines of the listing file; IoError when it cannot be read.
std::vector<std::string> readListing();

} // namespace sarnith::utilities
