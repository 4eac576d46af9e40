// The Windows setup program's mark (SetupProgramMark.h), linked into that
// program only. Nothing reads it there: the link keeps it by its name
// (package/CMakeLists.txt), since a PE link has no way to keep a section for
// itself.

#include "package/SetupProgramMark.h"

#include <array>
#include <string_view>

extern "C" [[gnu::used, gnu::section(".sarnith")]] const auto sarnith_windows_setup_mark =
    std::to_array(sarnith::package::kWindowsSetupMark);
static_assert(std::string_view(sarnith::package::kWindowsSetupMarkSection) == ".sarnith");
