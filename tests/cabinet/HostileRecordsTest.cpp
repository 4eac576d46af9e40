// Records that no writer makes, one table over the record-by-record writer
// of the test kit: the reader either refuses the cabinet when it opens it, or
// opens it and then gives each entry its bytes or an error that leaves no
// file behind. The rows below the line are inputs the fuzz targets found.

#include "support/HandCabinets.h"

#include "cabinet/CabinetReader.h"

#include <gtest/gtest.h>

using namespace sarnith::test;
using sarnith::cabinet::CabinetError;
using sarnith::cabinet::CabinetFault;
using sarnith::cabinet::CabinetReader;
using Fault = std::optional<CabinetFault>; // none: no error

namespace {

const std::string kText = "Hello, cabinet.\n"; // 16 bytes

// What extracting one entry gives: its bytes, or the error code.
struct Outcome {
    Fault code;
    std::string data;
};
const Outcome kOk{std::nullopt, kText};
Outcome failed(CabinetFault code)
{
    return {code, {}};
}

struct Case {
    const char *what;
    std::string bytes;
    Fault openCode = std::nullopt; // the error open() throws
    std::vector<Outcome> entries = {};
    std::string previous = {}, next = {};
};

// One stored folder holding kText in one block, and the given files.
RawCabinet storedFolder(std::vector<RawFile> files)
{
    RawCabinet cab;
    cab.folders = {RawFolder{}};
    cab.files = std::move(files);
    cab.data = storedBlock(kText);
    return cab;
}

std::string with(RawCabinet cab, void (*change)(RawCabinet &))
{
    change(cab);
    return cab.bytes();
}

const RawFile kFile{"a.txt", 16};

std::vector<Case> cases()
{
    return {
        {"a file naming a folder past the count", storedFolder({{"a.txt", 16, 0, 1}}).bytes(), CabinetFault::BadFormat},
        {"a file naming a folder when there is none",
         with(storedFolder({kFile}), [](RawCabinet &c) { c.folders.clear(); }), CabinetFault::BadFormat},
        {"a name of 256 bytes", storedFolder({{std::string(256, 'n'), 16}}).bytes(), std::nullopt, {kOk}},
        {"a name of 257 bytes", storedFolder({{std::string(257, 'n'), 16}}).bytes(), CabinetFault::BadFormat},
        {"a previous cabinet's name of 257 bytes",
         with(storedFolder({kFile}), [](RawCabinet &c) { c.flags = 1, c.previous = std::string(257, 'p'); }),
         CabinetFault::BadFormat},
        {"a next disk's name without its end",
         with(RawCabinet{}, [](RawCabinet &c) { c.flags = 2, c.next = "next.cab", c.nextDisk = "Disk 2"; })
             .substr(0, 36 + 9 + 6),
         CabinetFault::Read},
        {"reserve areas of the largest sizes",
         with(storedFolder({kFile}),
              [](RawCabinet &c) {
                  c.flags = 4, c.headerReserve = std::string(60000, 'h'), c.folderReserve = c.dataReserve = 255;
                  c.data = storedBlock(kText, 255);
              }),
         std::nullopt,
         {kOk}},
        {"previous and next cabinets of a set",
         with(storedFolder({kFile}),
              [](RawCabinet &c) {
                  c.flags = 3, c.setIndex = 1, c.previous = "one.cab", c.previousDisk = "Disk 1";
                  c.next = "caf\xE9.cab", c.nextDisk = "";
              }),
         std::nullopt,
         {kOk},
         "one.cab",
         "caf\xC3\xA9.cab"},
        {"the file table past the end",
         with(storedFolder({kFile}), [](RawCabinet &c) { c.filesAt = c.length = 100000; }), CabinetFault::Read},
        {"more files than the table holds",
         with(storedFolder({kFile}), [](RawCabinet &c) { c.fileCount = 2, c.data.clear(); }), CabinetFault::Read},
        {"the file table beyond the stated length", with(storedFolder({kFile}), [](RawCabinet &c) { c.length = 36; }),
         CabinetFault::BadFormat},
        {"files spanning the cabinets of a set",
         storedFolder({{"from-previous", 9, 0, 0xFFFD}, kFile, {"to-next", 9, 16, 0xFFFE}, {"both", 9, 0, 0xFFFF}})
             .bytes(),
         std::nullopt,
         {failed(CabinetFault::BadFormat), kOk, failed(CabinetFault::BadFormat), failed(CabinetFault::BadFormat)}},
        {"a folder whose blocks run past the end",
         with(storedFolder({kFile, {"b.txt", 10, 16}}), [](RawCabinet &c) { c.folders[0].blocks = 3; }),
         std::nullopt,
         {kOk, failed(CabinetFault::Read)}},
        {"a folder whose data begins past the end",
         with(storedFolder({kFile}), [](RawCabinet &c) { c.folders[0].dataAt = 5000; }),
         std::nullopt,
         {failed(CabinetFault::Read)}},
        {"a file reaching past its folder's data",
         storedFolder({kFile, {"b.txt", 20, 0}}).bytes(),
         std::nullopt,
         {kOk, failed(CabinetFault::BadFormat)}},
        {"a block that decodes to nothing",
         with(storedFolder({kFile}), [](RawCabinet &c) { c.data[6] = c.data[7] = 0; }),
         std::nullopt,
         {failed(CabinetFault::BadFormat)}},
        {"an MSZIP block without its signature",
         with(storedFolder({kFile}), [](RawCabinet &c) { c.folders[0].method = 1; }),
         std::nullopt,
         {failed(CabinetFault::Decompression)}},
        // ---- found by the fuzz targets ----
        // libmspack reads the file table right after the folders, where the
        // header points one record further: each reader sees another file.
        // The block is one that libmspack's Quantum decoder takes.
        {"a file table that libmspack reads elsewhere, in a Quantum folder",
         with(storedFolder({kFile, {"b.txt", 8, 8}}),
              [](RawCabinet &c) {
                  c.folders[0].method = 0x0F02;
                  c.data = storedBlock(std::string(16, 'q'));
                  c.fileCount = 1, c.filesAt = 36 + 8 + 16 + 6;
              }),
         std::nullopt,
         {failed(CabinetFault::BadFormat)}},
    };
}

} // namespace

TEST(HostileRecords, AreRefusedOnOpeningOrPerEntryLeavingNothingBehind)
{
    ScratchDir dir("hostile");
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.what);
        const fs::path cab = dir / "hostile.cab";
        writeFile(cab, c.bytes);
        try {
            const CabinetReader reader = CabinetReader::open(cab.string());
            ASSERT_FALSE(c.openCode) << "opened";
            EXPECT_EQ(reader.previousCabinet(), c.previous);
            EXPECT_EQ(reader.nextCabinet(), c.next);
            ASSERT_EQ(reader.entries().size(), c.entries.size());
            for (std::size_t i = 0; i < c.entries.size(); ++i) {
                const fs::path target = dir / ("entry" + std::to_string(i));
                Fault code;
                try {
                    reader.extract(i, target.string());
                } catch (const CabinetError &e) {
                    code = e.code();
                }
                EXPECT_EQ(code, c.entries[i].code) << "entry " << i;
                if (code == std::nullopt)
                    EXPECT_EQ(readFile(target), c.entries[i].data) << "entry " << i;
                else
                    EXPECT_FALSE(fs::exists(target)) << "entry " << i;
                fs::remove(target);
            }
        } catch (const CabinetError &e) {
            EXPECT_EQ(Fault(e.code()), c.openCode) << e.what();
        }
    }
}
