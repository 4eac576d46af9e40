#include "setup/WindowsImage.h"

#ifdef SARNITH_SETUP_WINDOWS_IMAGE
// The built windows program, included by the assembler as it stands on disk.
__asm__(".pushsection .rodata\n"
        ".balign 16\n"
        "sarnith_setup_windows_begin:\n"
        ".incbin \"" SARNITH_SETUP_WINDOWS_IMAGE "\"\n"
        "sarnith_setup_windows_end:\n"
        ".popsection\n");
extern "C" const unsigned char sarnith_setup_windows_begin[];
extern "C" const unsigned char sarnith_setup_windows_end[];
#endif

namespace sarnith::setup {

std::span<const unsigned char> windowsImage()
{
#ifdef SARNITH_SETUP_WINDOWS_IMAGE
    return {sarnith_setup_windows_begin, sarnith_setup_windows_end};
#else
    return {};
#endif
}

} // namespace sarnith::setup
