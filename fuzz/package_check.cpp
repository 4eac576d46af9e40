// The package check behind `sarnith-cli verify`, the wizard's Finish and
// `sarnith-cli package`, on a package made from the input: setup.ini, then
// a zero byte and the setup script, then a zero byte and the cabinet. The
// script and the cabinet are sealed under the fuzzing pass phrase as the
// wizard seals them, so every check past decryption is reached. Whatever the
// package holds, the check writes nothing into its directory and leaves no
// private directory behind.

#include "FuzzSupport.h"

#include "crypto/Blowunit.h"
#include "package/PackageCheck.h"

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

using namespace sarnith;

namespace {

constexpr std::string_view kPassPhrase = "correct horse battery staple";

// The wizard's seal: Blowfish in ECB mode over the bytes padded with zeros
// to whole blocks.
std::string sealed(std::string_view bytes)
{
    static const crypto::TBlowFish *const cipher = [] {
        auto *c = new crypto::TBlowFish;
        c->SetKey(kPassPhrase);
        c->SetupKey();
        return c;
    }();
    std::string out(bytes);
    out.resize((out.size() + 7) / 8 * 8, '\0');
    cipher->encipherEcb(reinterpret_cast<std::uint8_t *>(out.data()), out.size());
    return out;
}

// The next part of the input, up to a zero byte; the rest stays in `input`.
std::string_view nextPart(std::string_view &input)
{
    const std::size_t zero = input.find('\0');
    const std::string_view part = input.substr(0, zero);
    input = zero == std::string_view::npos ? std::string_view() : input.substr(zero + 1);
    return part;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string &scratch = fuzz::scratch();
    const std::string package = scratch + "/package", temporary = scratch + "/tmp";
    static const bool prepared = [&] {
        ::mkdir(package.c_str(), 0755);
        ::mkdir(temporary.c_str(), 0700);
        ::setenv("TMPDIR", temporary.c_str(), 1);
        ::setenv("DESTDIR", (scratch + "/root").c_str(), 1);
        return true;
    }();
    (void)prepared;

    std::string_view input(reinterpret_cast<const char *>(data), size);
    fuzz::writeFile(package + "/setup.ini", nextPart(input));
    fuzz::writeFile(package + "/demo.in_", sealed(nextPart(input)));
    fuzz::writeFile(package + "/demo.ecf", sealed(input));
    fuzz::writeFile(package + "/readme.txt", "Read me.\r\n");
    const std::vector<std::string> before = fuzz::listTree(package);

    const package::PackageCheckResult result = package::checkPackage(package, kPassPhrase);
    FUZZ_CHECK(!result.steps.empty(), "no check ran");
    const bool allPassed = std::all_of(result.steps.begin(), result.steps.end(),
                                       [](const package::PackageCheckStep &step) { return step.passed; });
    FUZZ_CHECK(result.installs() == allPassed, "installs() disagrees with the steps");
    FUZZ_CHECK(result.installs() || !result.fault().empty(), "a fault without its words");
    FUZZ_CHECK(fuzz::listTree(package) == before, "the check wrote into the package directory");
    FUZZ_CHECK(fuzz::listTree(temporary).empty(), "a private directory left behind");
    FUZZ_CHECK(fuzz::listTree(scratch + "/root").empty(), "the check installed something");
    fuzz::emptyDirectory(package);
    return 0;
}
