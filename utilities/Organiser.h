#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace sarnith::utilities {

// Whether the organiser lists a file: its extension (from the name's last "."
// with no "/" after it) equals ".CAB" once the letters a to z are capitals.
bool isCabinetName(std::string_view name);

// The organiser's search without its window: every cabinet below `root`, by
// full path in the order of the walk.
void findCabinets(const std::string &root, const std::function<void(const std::string &path)> &found);

// Where the organiser moves `source`: the directory as typed, "/", and the
// source's file name. No check that the directory exists.
std::string organiseTarget(const std::string &directory, const std::string &source);

// One move of the organiser: never replacing a file, never losing one.
// `error` is 0 when the file moved, otherwise the system's error code.
struct MoveOutcome {
    std::string source;
    std::string target;
    int error = 0;
};
MoveOutcome organiseFile(const std::string &source, const std::string &directory);

// Whether a mounted filesystem holds user files and is offered as a drive to
// search: not the kernel's own (proc, sysfs, devtmpfs, cgroups and the like),
// nothing below /proc, /sys, /dev or /run (but removable media in /run/media).
bool holdsUserFiles(std::string_view type, std::string_view mountPoint);

} // namespace sarnith::utilities
