#include "PackageKit.h"

#include "crypto/FileCipher.h"
#include "package/PackageFiles.h"
#include "package/Sealing.h"
#include "package/SetupScript.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace sarnith::test {

using sarnith::test::runCommand;
using sarnith::test::shellQuote;
using sarnith::test::writeFile;

std::vector<SourceFile> sampleFiles()
{
    std::string big(1 << 20, '\0');
    std::uint32_t x = 12345;
    for (char &c : big) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return {{"read me first.txt", "Thank you for installing.\r\n"}, {"empty.dat", ""}, {"big.bin", big}};
}

std::time_t sampleTime()
{
    std::tm tm{};
    tm.tm_year = 2021 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 4;
    tm.tm_hour = 5;
    tm.tm_min = 6;
    tm.tm_sec = 8;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

fs::path builtSetupProgram()
{
    return fs::path(SARNITH_BIN_DIR) / "setup";
}

void makePackage(const fs::path &directory, const std::vector<SourceFile> &files, const std::string &passPhrase)
{
    const fs::path sources = directory / ".sources";
    fs::create_directories(sources);
    std::string command = shellQuote(std::string(SARNITH_BIN_DIR) + "/sarnith-cli") + " compress --name " + kPackageName
                          + " --dir " + shellQuote(directory);
    std::vector<std::string> names;
    for (const SourceFile &file : files) {
        writeFile(sources / file.name, file.bytes);
        const struct timespec times[2] = {{sampleTime(), 0}, {sampleTime(), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (sources / file.name).c_str(), times, 0), 0);
        command += " " + shellQuote(sources / file.name);
        names.push_back(file.name);
    }
    const auto packed = runCommand(command);
    ASSERT_EQ(packed.status, 0) << packed.output();

    const std::string dir = directory;
    package::saveSetupScript(package::composeSetupScript(kPackageName, kInstallDirectory, names),
                             package::packagePath(dir, kPackageName, package::kScriptExt));
    package::sealSetupScript(dir, kPackageName, passPhrase);
    crypto::encryptFile(package::packagePath(dir, kPackageName, package::kCabinetExt),
                        package::packagePath(dir, kPackageName, package::kEncryptedCabinetExt), passPhrase);
    package::writePackageDescription(dir, package::describePackage(kPackageName, "Demo Product 2.0", "the demo product",
                                                                   "readme.txt", kInstallDirectory));
    writeFile(directory / "readme.txt", "Welcome to the demo.\r\n");
    fs::copy_file(builtSetupProgram(), directory / "SETUP.EXE");
    fs::remove(package::packagePath(dir, kPackageName, package::kCabinetExt));
    fs::remove(package::packagePath(dir, kPackageName, package::kScriptExt));
    fs::remove_all(sources);
}

} // namespace sarnith::test
