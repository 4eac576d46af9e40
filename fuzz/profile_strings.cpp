// setup.ini: the profile-string reader and the package description read
// through it. Values are bounded and stay text; the description is what the
// profile reader gives for its keys; a key written is read back as written,
// and writing it changes no other key.

#include "FuzzSupport.h"

#include "package/PackageDescription.h"
#include "package/ProfileStrings.h"
#include "platform/IoError.h"
#include "platform/Utf8.h"

using namespace sarnith;
using namespace sarnith::package;

namespace {

const std::vector<std::string_view> kKeys = {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "", "x y"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string &directory = fuzz::scratch();
    const std::string path = directory + "/setup.ini";
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    fuzz::writeFile(path, text);

    const auto values = readProfileStrings(path, kDescriptionSection, kKeys);
    FUZZ_CHECK(values.size() == kKeys.size(), "one value per key");
    for (const auto &value : values) {
        if (!value)
            continue;
        FUZZ_CHECK(value->size() <= kMaxProfileValue, *value);
        FUZZ_CHECK(value->find('\n') == std::string::npos, *value);
        FUZZ_CHECK(!platform::isValidUtf8(text) || platform::isValidUtf8(*value),
                   "a value cut inside a character: " + *value);
    }
    FUZZ_CHECK(readProfileString(path, "gENERAL", "A1", "?") == values[0].value_or("?"),
               "names match without regard to case");

    const PackageDescription description = readPackageDescription(directory);
    const std::string *fields[] = {
        &description.title,   &description.description,     &description.readme,          &description.encryptedCabinet,
        &description.cabinet, &description.encryptedScript, &description.installDirectory};
    const std::string defaults[] = {kDefaultTitle, "", "", "", "", "", kDefaultInstallDirectoryShown};
    for (std::size_t i = 0; i < 7; ++i)
        FUZZ_CHECK(*fields[i] == values[i].value_or(defaults[i]), "a" + std::to_string(i + 1));

    // The wizard's writer over whatever the file held.
    try {
        writeProfileString(path, kDescriptionSection, "a5", "demo.cab");
    } catch (const platform::IoError &e) {
        fuzz::violated("writeProfileString", __FILE__, __LINE__, e.what());
    }
    const auto after = readProfileStrings(path, kDescriptionSection, kKeys);
    FUZZ_CHECK(after[4] == "demo.cab", "a5 reads back as written");
    for (std::size_t i = 0; i < kKeys.size(); ++i)
        FUZZ_CHECK(i == 4 || after[i] == values[i], std::string("writing a5 changed ") + std::string(kKeys[i]));
    return 0;
}
