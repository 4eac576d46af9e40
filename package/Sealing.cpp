#include "package/Sealing.h"

#include "crypto/FileCipher.h"
#include "package/PackageFiles.h"

namespace sarnith::package {

std::string sealSetupScript(const std::string &directory, const std::string &name, std::string_view passPhrase)
{
    const std::string script = packagePath(directory, name, kScriptExt);
    crypto::encryptFile(script, encryptedScriptPath(script), passPhrase);
    return script;
}

} // namespace sarnith::package
