// Writes the fuzz targets' seed corpora: cabinets, scripts and setup.ini made
// by our own writers, and a few records written here by hand that the writers
// never make (reserve areas, set names, continued files, other methods, a
// program image in front). Run once when a format changes:
//   build-fuzz/bin/fuzz_make_seeds tests/data/fuzz

#include "cabinet/CompressionReporter.h"
#include "cabinet/CompressionRun.h"
#include "cabinet/LittleEndian.h"
#include "cabinet/LzxPipeline.h"
#include "package/Marker.h"
#include "package/PackageDescription.h"
#include "package/SetupScript.h"
#include "support/HandCabinets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace sarnith;

namespace {

fs::path gOut;

std::string readAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void seed(const std::string &target, const std::string &name, const std::string &bytes)
{
    fs::create_directories(gOut / target);
    std::ofstream(gOut / target / name, std::ios::binary) << bytes;
}

class Silent : public cabinet::HeadlessReporter {
public:
    void showError(const std::string &text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void showMessage(const std::string &text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

// A cabinet of the given files through the compression run, as sarnith writes one.
std::string writtenCabinet(const fs::path &work, const std::vector<std::pair<std::string, std::string>> &files)
{
    fs::remove_all(work);
    fs::create_directories(work / "in");
    std::vector<cabinet::FileRow> rows;
    for (const auto &[name, data] : files) {
        std::ofstream(work / "in" / name, std::ios::binary) << data;
        rows.push_back({name, (work / "in").string() + "/"});
    }
    Silent reporter;
    cabinet::CompressionRun run(reporter, "");
    if (!run.run({"seed", work.string(), false, {}}, rows))
        std::exit(1);
    return readAll(work / "seed.cab");
}

std::string lines(std::size_t count, unsigned seed)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += "line " + std::to_string(i * seed % 977) + ": the quick brown fox " + std::to_string(i % 13) + "\r\n";
    return text;
}

struct SeedFile {
    std::string name;
    std::uint32_t size;
    std::uint32_t offset;
    std::uint16_t folder = 0, attributes = 0x20;
};

// A one-folder cabinet record by record: flags 1 previous, 2 next, 4 reserve.
std::string handCabinet(std::uint16_t flags, std::uint16_t method, const std::vector<SeedFile> &files,
                        const std::string &blockData, std::uint16_t blocks)
{
    test::RawCabinet cab;
    cab.flags = flags;
    cab.setId = 0x5A17;
    cab.setIndex = flags & 1 ? 1 : 0;
    cab.headerReserve = "RSVD";
    cab.folderReserve = 2;
    cab.dataReserve = 3;
    cab.previous = "prev.cab";
    cab.previousDisk = "Disk 1";
    cab.next = "next.cab";
    cab.nextDisk = "Disk 3";
    cab.folders = {{0, blocks, method}};
    for (const SeedFile &f : files)
        cab.files.push_back({f.name, f.size, f.offset, f.folder, (26 << 9) | (12 << 5) | 15,
                             (13 << 11) | (37 << 5) | 21, f.attributes});
    cab.data = blockData;
    return cab.bytes();
}

// A program image of this platform: an ELF header and one segment.
// An LZX stream as fuzz_lzx_decoder takes it: the window, then each frame's
// size and compressed bytes.
std::string lzxDecoderSeed(const std::string &data, int windowBits)
{
    std::string out(1, static_cast<char>(windowBits - 15));
    const auto frames =
        cabinet::lzx::encodeStream(reinterpret_cast<const std::uint8_t *>(data.data()), data.size(), windowBits);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::size_t size = std::min<std::size_t>(data.size() - i * 32768, 32768);
        const unsigned stated = size == 32768 ? 0x8000 : static_cast<unsigned>(size - 1);
        const std::size_t length = frames[i].size();
        out += {static_cast<char>(stated), static_cast<char>(stated >> 8), static_cast<char>(length),
                static_cast<char>(length >> 8)};
        out.append(frames[i].begin(), frames[i].end());
    }
    return out;
}

std::string elfImage()
{
    std::string image = "\x7F"
                        "ELF";
    image += {2, 1, 1, 0};
    image += std::string(8, '\0');
    cabinet::appendLe16(image, 2);    // executable
    cabinet::appendLe16(image, 0x3E); // x86-64
    cabinet::appendLe32(image, 1);
    cabinet::appendLe64(image, 0x401000);
    cabinet::appendLe64(image, 64); // program headers
    cabinet::appendLe64(image, 0);  // no sections
    cabinet::appendLe32(image, 0);
    cabinet::appendLe16(image, 64);
    cabinet::appendLe16(image, 56);
    cabinet::appendLe16(image, 1);
    cabinet::appendLe16(image, 64);
    cabinet::appendLe16(image, 0);
    cabinet::appendLe16(image, 0);
    cabinet::appendLe32(image, 1); // PT_LOAD
    cabinet::appendLe32(image, 5);
    cabinet::appendLe64(image, 0);
    cabinet::appendLe64(image, 0x400000);
    cabinet::appendLe64(image, 0x400000);
    cabinet::appendLe64(image, 200); // file size
    cabinet::appendLe64(image, 200);
    cabinet::appendLe64(image, 0x1000);
    image += std::string(200 - image.size(), '\x90');
    return image;
}

// The folder data of a cabinet with the layout bytes of the MSZIP target in front.
std::string folderSeed(const std::string &cab, std::uint8_t method)
{
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(cab.data());
    const std::uint32_t dataAt = cabinet::getLe32(bytes + 36);
    const unsigned blocks = cabinet::getLe16(bytes + 40);
    std::string layout = {0, static_cast<char>(method), 0, static_cast<char>(blocks), 0, 0};
    return layout + cab.substr(dataAt);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds DIR\n");
        return 2;
    }
    gOut = argv[1];
    const fs::path work = fs::temp_directory_path() / "sarnith-seeds";

    const std::vector<std::pair<std::string, std::string>> demoFiles = {
        {"readme.txt", "Read me first.\r\n"}, {"Data.bin", std::string("\x00\x01\x02\xFF\xFE", 5)}, {"empty.txt", ""}};
    const std::string small = writtenCabinet(work, demoFiles);
    ::setenv("SARNITH_MSZIP", "zlib", 1);
    const std::string primed = writtenCabinet(work, {{"log.txt", lines(1400, 7)}, {"b.txt", lines(300, 3)}});
    ::unsetenv("SARNITH_MSZIP");

    const std::string text = "Hello, cabinet.\n";
    const std::string reserved = handCabinet(7, 0,
                                             {{"../up.txt", 6, 0},
                                              {"dir\\sub/name.txt", 10, 6, 0, 0x21},
                                              {"caf\xC3\xA9.txt", 0, 16, 0, 0xA0},
                                              {"..", 0, 16}},
                                             test::storedBlock(text, 3), 1);
    const std::string continued =
        handCabinet(3, 1, {{"spans.bin", 100000, 0, 0xFFFD}, {"\x1B[31mred", 4, 0}}, std::string(), 0);
    const std::string lzx = handCabinet(0, 0x1503, {{"lzx.bin", 64, 0}}, test::storedBlock(std::string(40, 'x'), 0), 1);
    const std::string quantum =
        handCabinet(0, 0x0F02, {{"q.bin", 16, 0}}, test::storedBlock(std::string(16, 'q'), 0), 1);

    for (const char *target : {"cabinet_records", "cabinet_extract", "cabarc_listing"}) {
        seed(target, "small.cab", small);
        seed(target, "primed.cab", primed);
        seed(target, "reserve-set-names.cab", reserved);
        seed(target, "continued.cab", continued);
        seed(target, "lzx.cab", lzx);
        seed(target, "quantum.cab", quantum);
    }
    seed("cabarc_listing", "program.exe", elfImage() + small);
    seed("cabinet_locate", "program.exe", elfImage() + primed);
    seed("cabinet_locate", "junk-then-cabinet", std::string(300, 'M') + "MSCF" + small);
    seed("cabinet_locate", "truncated", "MZ" + reserved.substr(0, reserved.size() - 5));
    seed("cabinet_locate", "two", small + reserved);

    seed("mszip_folder", "libdeflate", folderSeed(small, 1));
    seed("mszip_folder", "primed", folderSeed(primed, 1));
    // The settings byte (window, two files, repeats), then the data.
    seed("lzx_roundtrip", "text-w21", std::string(1, '\x06') + lines(120, 5));
    seed("lzx_roundtrip", "calls-split-w15",
         std::string(1, '\x38') + std::string("\xE8\x10\0\0\0\x90\xE8\xF0\xFF\xFF\xFF", 11) + lines(20, 2)
             + std::string(12, '\xE8'));
    seed("lzx_roundtrip", "empty", std::string(1, '\x00'));
    seed("lzx_roundtrip", "binary-w17",
         std::string(1, '\x22') + std::string("\x00\x01\x02\xFF\xFE", 5) + elfImage().substr(0, 600));
    seed("lzx_decoder", "text-w15", lzxDecoderSeed(lines(2500, 4), 15));
    seed("lzx_decoder", "calls-w17",
         lzxDecoderSeed(std::string("\xE8\x10\0\0\0\x90\xE8\xF0\xFF\xFF\xFF", 11) + lines(30, 2) + elfImage(), 17));
    seed("lzx_decoder", "stored-w21", lzxDecoderSeed(std::string(1, '\x01') + elfImage().substr(0, 301), 21));
    seed("mszip_folder", "stored-reserve",
         std::string{2, 0, 3, 1, 1, 0} + test::storedBlock(text, 3) + test::storedBlock("a", 3)
             + test::storedBlock(text, 3));

    // setup.ini as the wizard writes it, and by hand.
    const fs::path iniDir = work / "ini";
    fs::create_directories(iniDir);
    package::writePackageDescription(
        iniDir.string(), package::describePackage("demo", "Demo \"Tool\"", "A tool.", "readme.txt", "C:\\Demo"));
    seed("profile_strings", "wizard.ini", readAll(iniDir / "setup.ini"));
    seed("profile_strings", "hand.ini",
         "; comment\r\n[other]\r\na1=no\r\n  [ general ]  \r\n A1 = \"quoted title\" \r\na2=\"\r\na3\r\n=v\r\n"
         "a4=caf\xC3\xA9.ecf\na7="
             + std::string(1030, 'x') + "\xC3\xA9\r\n[General]\r\na5=second.cab\r\n");

    // Setup scripts as the wizard writes them, by hand, and with their cabinet.
    const auto script =
        package::composeSetupScript("demo", "myinstall\\directory", {"readme.txt", "Data.bin", "empty.txt"});
    package::saveSetupScript(script, (work / "demo.inf").string());
    const std::string wizardScript = readAll(work / "demo.inf");
    seed("setup_script", "wizard.inf", wizardScript);
    seed("setup_script", "wizard-with-cabinet.inf", wizardScript + '\0' + small);
    seed("setup_script", "hand.inf",
         "[version]\r\nsignature=\"$CHICAGO$\"\r\n[DefaultInstall]\r\nCopyFiles = files, @Data.bin ; two\r\n"
         "[DestinationDirs]\r\nfiles = 30, \"a/./b\\c\"\r\nDefaultDestDir=30\r\n[files]\r\n\"readme.txt\"\r\n"
         "copy.txt, readme.txt\r\n[SourceDisksNames]\r\n1 = \"Disk \"\"one\"\"\", demo.cab\r\n"
         "[SourceDisksFiles]\r\nreadme.txt=1\r\nData.bin = 1\r\n");

    seed("marker_pass", "script.inf", wizardScript);
    seed("marker_pass", "marker-lf", std::string(package::kMarkerLine) + "\n");
    seed("marker_pass", "pass-bom",
         "\xEF\xBB\xBF"
         "correct horse battery staple\r\nsecond line\r\n");
    seed("marker_pass", "zeros", std::string("\0\0\0\0\0\0\0\0", 8));
    fs::remove_all(work);
    return 0;
}
