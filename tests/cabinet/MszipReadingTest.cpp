#include "support/HandCabinets.h"

#include "cabinet/CabinetReader.h"

#include <gtest/gtest.h>

#include <optional>

using namespace sarnith::test;
using sarnith::cabinet::CabinetError;
using sarnith::cabinet::CabinetFault;
using sarnith::cabinet::CabinetReader;

namespace {

// Three files over five MSZIP blocks: the first file ends inside the second
// block, the last begins inside the fourth.
const std::vector<HandFile> kFiles = {
    {"one.txt", sampleBytes(40000, 11)},
    {"two.bin", sampleBytes(70000, 12)},
    {"three.log", sampleBytes(40000, 13)},
};

std::string folderData()
{
    std::string data;
    for (const auto &f : kFiles)
        data += f.data;
    return data;
}

// Extracts every entry into `dir`; the fault of the first entry that fails,
// nothing when none does.
std::optional<CabinetFault> extractAll(const fs::path &cab, const fs::path &dir)
{
    CabinetReader reader = CabinetReader::open(cab.string());
    for (std::size_t i = 0; i < reader.entries().size(); ++i) {
        try {
            reader.extract(i, (dir / reader.entries()[i].name).string());
        } catch (const CabinetError &e) {
            return e.code();
        }
    }
    return std::nullopt;
}

} // namespace

TEST(MszipReading, BlocksAloneOrReferringBackDecodeToTheStoredBytes)
{
    ScratchDir dir("mszip-good");
    for (bool primed : {false, true}) {
        SCOPED_TRACE(primed ? "each block primed with the one before" : "blocks alone");
        std::vector<HandBlock> blocks = mszipBlocks(folderData(), primed);
        ASSERT_EQ(blocks.size(), 5u);
        fs::path cab = dir / "good.cab";
        writeFile(cab, handCabinet(kFiles, 1, blocks));
        fs::path out = dir / "out";
        fs::create_directories(out);
        ASSERT_EQ(extractAll(cab, out), std::nullopt);
        for (const auto &f : kFiles)
            EXPECT_EQ(readFile(out / f.name), f.data) << f.name;

        // libmspack (through cabextract) reads the same bytes.
        fs::create_directories(dir / "peer");
        ASSERT_EQ(runCommand("cabextract -q -d peer good.cab", dir.path()).status, 0);
        for (const auto &f : kFiles)
            EXPECT_EQ(readFile(dir / "peer" / f.name), f.data) << f.name;

        // Out of order: the last file first, then the first; and one file twice.
        CabinetReader reader = CabinetReader::open(cab.string());
        for (std::size_t i : {2u, 0u, 1u, 1u}) {
            reader.extract(i, (out / "again").string());
            EXPECT_EQ(readFile(out / "again"), kFiles[i].data) << i;
        }
        fs::remove_all(out);
        fs::remove_all(dir / "peer");
    }
}

TEST(MszipReading, DamagedBlocksAreErrorsAndLeaveNoFile)
{
    ScratchDir dir("mszip-bad");
    const std::string data = folderData();
    const std::vector<HandBlock> primed = mszipBlocks(data, true);
    const std::vector<HandBlock> alone = mszipBlocks(data, false);
    const std::string good = handCabinet(kFiles, 1, primed);

    struct Case {
        const char *what;
        std::string cabinet;
        CabinetFault code;
        std::size_t firstFailing; // entries before it come out whole
    };
    auto with = [&](std::vector<HandBlock> blocks, auto change) {
        change(blocks);
        return handCabinet(kFiles, 1, blocks);
    };
    const std::vector<Case> cases = {
        {"a wrong checksum", with(primed, [](auto &b) { b[1].checksum ^= 1; }), CabinetFault::Checksum, 0},
        {"a flipped byte under a right checksum field", with(alone, [](auto &b) { b[3].bytes[100] ^= 0x20; }),
         CabinetFault::Checksum, 1},
        {"no checksum and the deflate data cut short",
         with(alone,
              [](auto &b) {
                  b[3].checksum = 0;
                  b[3].bytes.resize(b[3].bytes.size() / 2);
              }),
         CabinetFault::Decompression, 1},
        {"a reference back beyond the folder's start",
         with(primed,
              [&](auto &b) {
                  b.erase(b.begin());
                  b.push_back(alone[4]);
              }),
         CabinetFault::Decompression, 0},
        {"no \"CK\"",
         with(alone,
              [](auto &b) {
                  b[2].bytes[0] = 'X';
                  b[2].checksum = 0;
              }),
         CabinetFault::Decompression, 1},
        {"a stated size other than the block's",
         with(alone,
              [](auto &b) {
                  b[2].size -= 1;
                  b[2].checksum = 0;
              }),
         CabinetFault::Decompression, 1},
        {"a block of more than 32 KiB",
         with(alone,
              [](auto &b) {
                  b[4].size = 40000;
                  b[4].checksum = 0;
              }),
         CabinetFault::BadFormat, 2},
        {"fewer blocks than the files need", with(primed, [](auto &b) { b.pop_back(); }), CabinetFault::BadFormat, 2},
        {"the cabinet cut short", good.substr(0, good.size() - 5000), CabinetFault::Read, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::path cab = dir / "bad.cab";
        writeFile(cab, c.cabinet);
        fs::path out = dir / "out";
        fs::create_directories(out);
        CabinetReader reader = CabinetReader::open(cab.string());
        for (std::size_t i = 0; i < kFiles.size(); ++i) {
            const fs::path target = out / kFiles[i].name;
            try {
                reader.extract(i, target.string());
                EXPECT_LT(i, c.firstFailing) << "damaged data extracted";
                EXPECT_EQ(readFile(target), kFiles[i].data);
            } catch (const CabinetError &e) {
                EXPECT_GE(i, c.firstFailing) << e.what();
                if (i == c.firstFailing) {
                    EXPECT_EQ(e.code(), c.code) << e.what();
                }
                EXPECT_FALSE(fs::exists(target));
            }
        }
        fs::remove_all(out);
    }
}
