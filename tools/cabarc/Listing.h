#pragma once

#include "cabinet/CabinetReader.h"

#include <cstdio>
#include <string>

namespace sarnith::cabarc {

// Opens the cabinet NAME names: a cabinet file, or else one appended to a
// program (a self-extracting .exe). Throws CabinetError.
cabinet::CabinetReader openListed(const std::string &name);

// Prints what `cabarc l NAME` shows for the cabinet `reader` read from NAME:
// a header naming the cabinet, one line per file with its size, date, time
// and attributes, and the total. Every name and text from the cabinet is
// made printable first.
void printListing(std::FILE *out, const std::string &name, const cabinet::CabinetReader &reader);

} // namespace sarnith::cabarc
