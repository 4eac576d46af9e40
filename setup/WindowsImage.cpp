#include "setup/WindowsImage.h"

#include "platform/EmbeddedFile.h"

#ifdef SARNITH_SETUP_WINDOWS_IMAGE
// The built windows program.
SARNITH_EMBED_FILE(sarnith_setup_windows, SARNITH_SETUP_WINDOWS_IMAGE);
#endif

namespace sarnith::setup {

std::span<const unsigned char> windowsImage()
{
#ifdef SARNITH_SETUP_WINDOWS_IMAGE
    return SARNITH_EMBEDDED_FILE(sarnith_setup_windows);
#else
    return {};
#endif
}

} // namespace sarnith::setup
