#include "platform/PrintableText.h"

#include "platform/Utf8.h"

namespace sarnith {

std::string printableText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t cp = 0;
        const std::size_t n = utf8SequenceAt(text, i, cp);
        if (n == 0 || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
            out += '?';
            i += n > 0 ? n : 1;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

} // namespace sarnith

namespace sarnith {

std::string formatMessage(std::string_view format, std::initializer_list<std::string_view> outside)
{
    std::string out;
    auto next = outside.begin();
    std::size_t start = 0;
    const auto ours = [&](std::string_view text) {
        for (std::size_t from = 0; from <= text.size();) {
            const std::size_t end = std::min(text.find('\n', from), text.size());
            out += printableText(text.substr(from, end - from));
            if (end < text.size())
                out += '\n';
            from = end + 1;
        }
    };
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size())
            continue;
        ours(format.substr(start, i - start));
        if (format[i + 1] == 's') {
            if (next != outside.end())
                out += printableText(*next++);
        } else {
            out += format[i + 1] == '%' ? std::string("%") : std::string(format.substr(i, 2));
        }
        start = ++i + 1;
    }
    ours(format.substr(std::min(start, format.size())));
    return out;
}

void printMessage(std::FILE *to, std::string_view format, std::initializer_list<std::string_view> outside)
{
    const std::string text = formatMessage(format, outside);
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}

} // namespace sarnith
