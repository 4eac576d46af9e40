#pragma once

#include <span>
#include <string_view>

namespace sarnith::package {

// The program's own resources. The one there is: the setup program of the
// same build, type "IMAGE", name "SETUP", compiled in byte for byte. Empty for
// an unknown resource, and in a build without the setup program.
std::span<const unsigned char> findResource(std::string_view type, std::string_view name);

inline constexpr char kSetupResourceType[] = "IMAGE";
inline constexpr char kSetupResourceName[] = "SETUP";

} // namespace sarnith::package
