#pragma once

// A file of the build carried inside the program, byte for byte: the
// assembler includes it as it stands on disk when this object is compiled
// (the object must depend on the file, so that a new one is compiled in).
//
//   SARNITH_EMBED_FILE(my_image, "/path/to/file")   // at file scope, once
//   std::span<const unsigned char> bytes = SARNITH_EMBEDDED_FILE(my_image);

#include <span>

#define SARNITH_EMBED_FILE(symbol, path)                                                                               \
    __asm__(".pushsection .rodata\n"                                                                                   \
            ".balign 16\n" #symbol "_begin:\n"                                                                         \
            ".incbin \"" path "\"\n" #symbol "_end:\n"                                                                 \
            ".popsection\n");                                                                                          \
    extern "C" const unsigned char symbol##_begin[];                                                                   \
    extern "C" const unsigned char symbol##_end[]

#define SARNITH_EMBEDDED_FILE(symbol) std::span<const unsigned char>(symbol##_begin, symbol##_end)
