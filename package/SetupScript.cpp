#include "package/SetupScript.h"

#include "package/Marker.h"
#include "platform/ReplacingFile.h"
#include "platform/TextLines.h"

namespace sarnith::package {

std::vector<std::string> composeSetupScript(const std::string &packageName, const std::string &installDirectory,
                                            const std::vector<std::string> &fileNames)
{
    // Separator lines hold one space: the setup engine's convention, never an empty line.
    const std::string separator = " ";
    std::vector<std::string> lines = {
        kMarkerLine,
        std::string("; ") + kMakerWebAddress,
        separator,
        "[version]",
        "signature=\"$CHICAGO$\"",
        separator,
        "[DefaultInstall]",
        "CopyFiles = copy.files",
        separator,
        "[SourceDisksNames]",
        "1=\"Run this from a short file name dir\"," + packageName + ".cab,0",
        separator,
        "[DestinationDirs]",
        "copy.files = 30," + installDirectory,
        separator,
        "[SourceDisksFiles]",
    };
    lines.reserve(lines.size() + 2 * fileNames.size() + 2);
    for (const std::string &name : fileNames)
        lines.push_back(name + "=1");
    lines.push_back(separator);
    lines.push_back("[copy.files]");
    lines.insert(lines.end(), fileNames.begin(), fileNames.end());
    return lines;
}

void saveSetupScript(const std::vector<std::string> &lines, const std::string &path)
{
    platform::ReplacingFile file(path);
    file.write(platform::crLfText(lines));
    file.commit();
}

} // namespace sarnith::package
