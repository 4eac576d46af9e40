// The setup script as the install engine reads it, its install plan and the
// installation itself, against a scratch install root: whatever the script
// says, every planned file is a bare name in a directory under the root, and
// nothing is written anywhere but below the root.
//
// Input: the script, then optionally a zero byte and the bytes of the
// cabinet beside it (the script's text ends at its first zero byte anyway);
// without them the cabinet holds readme.txt, Data.bin and empty.txt.

#include "FuzzSupport.h"

#include "package/InstallEngine.h"
#include "package/InstallPlan.h"
#include "package/InstallScript.h"
#include "support/HandCabinets.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

using namespace sarnith;
using namespace sarnith::package;

namespace {

// One folder of stored data, one block.
std::string defaultCabinet()
{
    std::vector<test::HandFile> files = {
        {"readme.txt", "Read me.\r\n"}, {"Data.bin", std::string("\x00\x01\x02\xFF", 4)}, {"empty.txt", ""}};
    for (test::HandFile &file : files)
        file.second = 0; // 2001-02-03 04:05:00
    files[0].attributes = 0x21;
    return test::handCabinet(files);
}

class QuietReporter : public InstallReporter {
public:
    void installing(const std::string &, std::size_t, std::size_t, std::uint64_t, std::uint64_t) override {}
    void finished(const std::vector<std::string> &) override {}
};

bool under(const std::string &path, const std::string &root)
{
    return path == root || path.rfind(root + "/", 0) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const std::string kDefaultCabinet = defaultCabinet();
    const std::string &scratch = fuzz::scratch();
    const std::string package = scratch + "/package", root = scratch + "/root";
    ::mkdir(package.c_str(), 0755);
    ::mkdir(root.c_str(), 0755);
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const std::size_t zero = input.find('\0');
    const std::string_view script = input.substr(0, zero);
    const std::string_view cabinet = zero == std::string_view::npos ? kDefaultCabinet : input.substr(zero + 1);
    fuzz::writeFile(package + "/demo.inf", input);
    fuzz::writeFile(package + "/demo.cab", cabinet);

    const InstallScript parsed = InstallScript::parse(input);
    // Lines end at LF, CR LF or a lone CR.
    std::size_t lines = 1;
    for (std::size_t i = 0; i < script.size(); ++i)
        lines += script[i] == '\n' || (script[i] == '\r' && (i + 1 == script.size() || script[i + 1] != '\n'));
    if (const InstallScriptSection *section = parsed.section("DefaultInstall"))
        for (const InstallScriptLine &line : section->lines) {
            FUZZ_CHECK(line.fieldCount() > 0, "a line without fields");
            FUZZ_CHECK(line.number > 0 && line.number <= lines, "line " + std::to_string(line.number));
        }

    try {
        const InstallPlan plan = planInstall(package + "/demo.inf", root);
        for (std::size_t i = 0; i < plan.directories.size(); ++i)
            FUZZ_CHECK(under(plan.directoryPath(i), root), "a directory outside the root: " + plan.directoryPath(i));
        for (const InstallFile &file : plan.files) {
            FUZZ_CHECK(isBareFileName(plan.name(file)), "not a bare name: " + std::string(plan.name(file)));
            FUZZ_CHECK(file.directory < plan.directories.size() && under(plan.directoryPath(file.directory), root),
                       "a file outside the root: " + plan.target(file));
            FUZZ_CHECK(file.cabinet < plan.cabinets.size() && file.entry < plan.cabinets[file.cabinet].entries().size(),
                       "a file from no entry: " + std::string(plan.name(file)));
        }
        QuietReporter reporter;
        std::vector<std::string> installed;
        try {
            installed = runInstall(plan, reporter).installed;
        } catch (const InstallError &e) {
            installed = e.installed();
        }
        for (const std::string &path : installed)
            FUZZ_CHECK(under(path, root), "installed outside the root: " + path);
        // A file that failed leaves nothing behind: every file in the root was installed.
        for (const std::string &path : fuzz::listTree(root)) {
            struct stat st;
            const std::string full = root + "/" + path;
            if (::lstat(full.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
                FUZZ_CHECK(std::find(installed.begin(), installed.end(), full) != installed.end(),
                           "left behind: " + path);
        }
    } catch (const InstallError &) {
    }
    for (const std::string &path : fuzz::listTree(scratch))
        FUZZ_CHECK(path == "package" || path == "package/demo.inf" || path == "package/demo.cab" || under(path, "root"),
                   "written outside the install root: " + path);
    fuzz::emptyDirectory(root);
    return 0;
}
