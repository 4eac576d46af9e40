#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sarnith::cabinet {

// Where the cabinet held by a larger file begins: the one rule shared by the
// self-extractor stub, which unpacks its own cabinet, and the lister.
//
// A program of this platform (the stub) holds its cabinet right after its
// own image, whatever else follows. Any other file is searched, in time
// proportional to its size: of the places whose header could begin a
// cabinet, the first whose tables read and which ends exactly at the end of
// the file wins, so that bytes that only look like a cabinet cannot take its
// place; failing that (a truncated file), the last one whose tables read.
struct CabinetSearch {
    std::optional<std::uint64_t> offset;
    unsigned tablesRead = 0; // candidates whose tables were read in full
};

CabinetSearch locateCabinet(const std::string &path);

} // namespace sarnith::cabinet
