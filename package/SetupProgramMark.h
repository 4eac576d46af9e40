#pragma once

#include <string>

namespace sarnith::platform {
class File;
}

namespace sarnith::package {

// The mark every setup program of this system carries in a section of its
// own (the launcher puts it there): how a package's SETUP.EXE is known for
// ours without running it. Searching the bytes would not do: the programs
// that write SETUP.EXE carry its whole image, mark included, as data.
inline constexpr char kSetupMarkSection[] = ".sarnith.setup";
inline constexpr char kSetupMark[] = "Vantrel Secure Setup: the setup program of Sarnith v6.0";

// Why the open file `program` is not a setup program of this system that the
// end user can start, or "" when it is: executable, and its program image
// carries the mark in its section. `name` names it in the answer.
std::string setupProgramProblem(const platform::File &program, const std::string &name);

} // namespace sarnith::package
