// Writes the fuzz targets' seed corpora: cabinets, scripts and setup.ini made
// by our own writers, and a few records written here by hand that the writers
// never make (reserve areas, set names, continued files, other methods, a
// program image in front). Run once when a format changes:
//   build-fuzz/bin/fuzz_make_seeds tests/data/fuzz

#include "cabinet/CompressionReporter.h"
#include "cabinet/CompressionRun.h"
#include "package/Marker.h"
#include "package/PackageDescription.h"
#include "package/SetupScript.h"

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

void put16(std::string &s, unsigned v)
{
    s += {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)};
}
void put32(std::string &s, std::uint32_t v)
{
    put16(s, v & 0xFFFF), put16(s, v >> 16);
}
void put64(std::string &s, std::uint64_t v)
{
    put32(s, v & 0xFFFFFFFF), put32(s, v >> 32);
}

struct HandFile {
    std::string name;
    std::uint32_t size;
    std::uint32_t offset;
    std::uint16_t folder = 0, attributes = 0x20;
};

// A cabinet record by record: flags 1 previous, 2 next, 4 reserve.
std::string handCabinet(std::uint16_t flags, std::uint16_t method, const std::vector<HandFile> &files,
                        const std::string &blockData, std::uint16_t blocks)
{
    std::string head, table;
    if (flags & 4) {
        put16(head, 4); // header reserve
        head += '\x02'; // per folder
        head += '\x03'; // per data block
        head += "RSVD";
    }
    if (flags & 1)
        head += std::string("prev.cab") + '\0' + "Disk 1" + '\0';
    if (flags & 2)
        head += std::string("next.cab") + '\0' + "Disk 3" + '\0';
    const std::string folderReserve = flags & 4 ? "FR" : "";
    for (const HandFile &f : files) {
        put32(table, f.size);
        put32(table, f.offset);
        put16(table, f.folder);
        put16(table, (26 << 9) | (12 << 5) | 15);
        put16(table, (13 << 11) | (37 << 5) | 21);
        put16(table, f.attributes);
        table += f.name + '\0';
    }
    const std::uint32_t filesAt = 36 + static_cast<std::uint32_t>(head.size() + 8 + folderReserve.size());
    const std::uint32_t dataAt = filesAt + static_cast<std::uint32_t>(table.size());
    std::string cab = "MSCF";
    put32(cab, 0);
    put32(cab, dataAt + static_cast<std::uint32_t>(blockData.size()));
    put32(cab, 0);
    put32(cab, filesAt);
    put32(cab, 0);
    cab += "\x03\x01";
    put16(cab, 1);
    put16(cab, static_cast<unsigned>(files.size()));
    put16(cab, flags);
    put16(cab, 0x5A17);
    put16(cab, flags & 1 ? 1 : 0);
    cab += head;
    put32(cab, dataAt);
    put16(cab, blocks);
    put16(cab, method);
    return cab + folderReserve + table + blockData;
}

std::string storedBlock(const std::string &data, std::size_t reserve)
{
    std::string b;
    put32(b, 0);
    put16(b, static_cast<unsigned>(data.size()));
    put16(b, static_cast<unsigned>(data.size()));
    return b + std::string(reserve, 'r') + data;
}

// A program image of this platform: an ELF header and one segment.
std::string elfImage()
{
    std::string image = "\x7F"
                        "ELF";
    image += {2, 1, 1, 0};
    image += std::string(8, '\0');
    put16(image, 2);    // executable
    put16(image, 0x3E); // x86-64
    put32(image, 1);
    put64(image, 0x401000);
    put64(image, 64); // program headers
    put64(image, 0);  // no sections
    put32(image, 0);
    put16(image, 64);
    put16(image, 56);
    put16(image, 1);
    put16(image, 64);
    put16(image, 0);
    put16(image, 0);
    put32(image, 1); // PT_LOAD
    put32(image, 5);
    put64(image, 0);
    put64(image, 0x400000);
    put64(image, 0x400000);
    put64(image, 200); // file size
    put64(image, 200);
    put64(image, 0x1000);
    image += std::string(200 - image.size(), '\x90');
    return image;
}

// The folder data of a cabinet with the layout bytes of the MSZIP target in front.
std::string folderSeed(const std::string &cab, std::uint8_t method)
{
    const std::uint32_t dataAt = std::uint8_t(cab[36]) | std::uint8_t(cab[37]) << 8 | std::uint8_t(cab[38]) << 16;
    const unsigned blocks = std::uint8_t(cab[40]) | std::uint8_t(cab[41]) << 8;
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
                                             storedBlock(text, 3), 1);
    const std::string continued =
        handCabinet(3, 1, {{"spans.bin", 100000, 0, 0xFFFD}, {"\x1B[31mred", 4, 0}}, std::string(), 0);
    const std::string lzx = handCabinet(0, 0x1503, {{"lzx.bin", 64, 0}}, storedBlock(std::string(40, 'x'), 0), 1);
    const std::string quantum = handCabinet(0, 0x0F02, {{"q.bin", 16, 0}}, storedBlock(std::string(16, 'q'), 0), 1);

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
    seed("mszip_folder", "stored-reserve",
         std::string{2, 0, 3, 1, 1, 0} + storedBlock(text, 3) + storedBlock("a", 3) + storedBlock(text, 3));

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
