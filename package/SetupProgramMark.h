#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sarnith::platform {
class File;
}

namespace sarnith::package {

// The mark every setup program of this system carries in a section of its
// own (the Linux launcher and the Windows program put it there): how a
// package's SETUP.EXE is known for ours, and for which system, without
// running it. Searching the bytes would not do: the programs that write
// SETUP.EXE carry its whole image, mark included, as data.
inline constexpr char kSetupMarkSection[] = ".sarnith.setup";
inline constexpr char kSetupMark[] = "Vantrel Secure Setup: the setup program of Sarnith v6.0";
// The Windows program's: a PE image keeps 8 bytes of a section's name.
inline constexpr char kWindowsSetupMarkSection[] = ".sarnith";
inline constexpr char kWindowsSetupMark[] = "Vantrel Secure Setup: the setup program of Sarnith v6.0 for Windows";

// The systems whose end users a package's SETUP.EXE serves.
enum class SetupTarget {
    Linux,
    Windows
};

// "linux" or "windows", as the command line and the settings spell them.
const char *setupTargetName(SetupTarget target);
// The target so spelt; none for anything else.
std::optional<SetupTarget> parseSetupTarget(std::string_view name);

// Which of this system's setup programs the open file `program` is, by the
// mark in its program image's own section table: the Linux program (an ELF
// image of this platform with kSetupMark) or the Windows one (a PE image
// with kWindowsSetupMark); none for anything else.
std::optional<SetupTarget> setupProgramTarget(const platform::File &program);

// Why the open file `program` is not a setup program of this system that the
// end user can start, or "" when it is: one of ours, and the Linux program
// executable. With `expected`, the program for the other system is refused
// too. `name` names it in the answer.
std::string setupProgramProblem(const platform::File &program, const std::string &name,
                                std::optional<SetupTarget> expected = std::nullopt);

// A setup program that cannot be had from its file, in words for the author.
class SetupProgramError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes of the setup program for `target`'s end users kept in the file
// at `path` (the Windows one is a helper file of the installation,
// platform/HelperPrograms.h), once the file proves to be that program.
// Throws SetupProgramError saying what is wrong: missing (not installed),
// unreadable, or not that program.
std::vector<unsigned char> loadSetupProgram(const std::string &path, SetupTarget target);

} // namespace sarnith::package
