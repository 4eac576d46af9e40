#pragma once

// What another user can do to a folder tree between two steps of a program,
// made into calls a test places exactly where it wants them: no timing.

#include "support/TestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sarnith::test {

// Moves the folder `folder` aside (to `folder` + ".aside", returned) and puts
// a symbolic link to `elsewhere` in its place.
std::filesystem::path swapForLink(const std::filesystem::path &folder, const std::filesystem::path &elsewhere);

// Runs the program `argv[0]` (a path) as the unprivileged user nobody, as
// runProgram does: the child drops its groups and ids (setpriv, which calls
// setgroups, setresgid and setresuid) before it starts the program, so
// permission bits hold for it even when the tests run as root.
CommandResult runAsNobody(const std::vector<std::string> &argv);

// Makes `folder` and every folder above it searchable by others, so that
// nobody can reach what lies inside.
void openWayTo(const std::filesystem::path &folder);

} // namespace sarnith::test
