#include "package/SetupImage.h"

#include "platform/EmbeddedFile.h"

#ifdef SARNITH_SETUP_IMAGE
// The built setup program.
SARNITH_EMBED_FILE(sarnith_setup_image, SARNITH_SETUP_IMAGE);
#endif

namespace sarnith::package {

std::span<const unsigned char> findResource(std::string_view type, std::string_view name)
{
#ifdef SARNITH_SETUP_IMAGE
    if (type == kSetupResourceType && name == kSetupResourceName)
        return SARNITH_EMBEDDED_FILE(sarnith_setup_image);
#endif
    (void)type;
    (void)name;
    return {};
}

} // namespace sarnith::package
