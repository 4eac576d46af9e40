// The two first-line readers: setup's marker check on a decrypted script,
// and the pass file of sarnith-cli encrypt and decrypt.

#include "FuzzSupport.h"

#include "crypto/PassPhrase.h"
#include "package/Marker.h"
#include "tools/sarnith-cli/CliSupport.h"

#include <cstring>

using namespace sarnith;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string path = fuzz::scratch() + "/first-line";
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    fuzz::writeFile(path, text);

    // The marker is the first line exactly; a line ends at CR, LF or a zero byte.
    const std::string_view marker = package::kMarkerLine;
    const std::size_t end = text.find_first_of(std::string_view("\r\n\0", 3));
    const bool expected = text.substr(0, end) == marker;
    try {
        FUZZ_CHECK(package::checkMarkerLine(path) == expected, "the marker check");
        FUZZ_CHECK(size > 0 && data[0] != 0, "a file without a line has a marker line");
    } catch (const package::NoScriptLine &) {
        FUZZ_CHECK(size == 0 || data[0] == 0, "a file with a line reported as having none");
    }

    // The pass phrase: the first line, without its line end and a leading
    // byte-order mark, never more than the reader's line.
    std::string pass;
    FUZZ_CHECK(cli::obtainPassPhrase(path, pass) == 0, "a readable pass file");
    const std::string_view body = text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
    FUZZ_CHECK(pass.size() <= 4096 && body.starts_with(pass), "the pass phrase is the start of the file");
    FUZZ_CHECK(pass.find('\n') == std::string::npos, "a line end in the pass phrase");
    FUZZ_CHECK(pass.size() == body.size() || body[pass.size()] == '\n' || body[pass.size()] == '\r'
                   || pass.size() + (text.size() - body.size()) == 4096,
               "the pass phrase ends at the line's end");
    crypto::checkPassPhrase(pass);
    crypto::checkPassPhrase(pass, false);
    return 0;
}
