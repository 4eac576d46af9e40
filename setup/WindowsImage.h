#pragma once

#include <span>

namespace sarnith::setup {

// The windows program of the same build, carried inside SETUP.EXE byte for
// byte. Empty in a build without windows (the core-only builds), where
// SETUP.EXE always talks in the terminal.
std::span<const unsigned char> windowsImage();

} // namespace sarnith::setup
