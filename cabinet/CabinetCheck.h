#pragma once

#include <string>

namespace sarnith::platform {
class File;
}

namespace sarnith::cabinet {

// Reads the whole cabinet at `path` as an extraction of every file would,
// writing nothing: its records, every data block with its checksum (stored
// and MSZIP blocks decoded as well), and every file's data lying within its
// folder. Throws CabinetError naming the first fault.
void checkCabinet(const std::string &path);
// The same for the open regular file `file`, from its first byte; its path
// names it in messages.
void checkCabinet(const platform::File &file);

} // namespace sarnith::cabinet
