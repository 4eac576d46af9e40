#include "package/SetupImage.h"

#ifdef SARNITH_SETUP_IMAGE
// The built setup program, included by the assembler as it stands on disk.
__asm__(".pushsection .rodata\n"
        ".balign 16\n"
        "sarnith_setup_image_begin:\n"
        ".incbin \"" SARNITH_SETUP_IMAGE "\"\n"
        "sarnith_setup_image_end:\n"
        ".popsection\n");
extern "C" const unsigned char sarnith_setup_image_begin[];
extern "C" const unsigned char sarnith_setup_image_end[];
#endif

namespace sarnith::package {

std::span<const unsigned char> findResource(std::string_view type, std::string_view name)
{
#ifdef SARNITH_SETUP_IMAGE
    if (type == kSetupResourceType && name == kSetupResourceName)
        return {sarnith_setup_image_begin, sarnith_setup_image_end};
#endif
    (void)type;
    (void)name;
    return {};
}

} // namespace sarnith::package
