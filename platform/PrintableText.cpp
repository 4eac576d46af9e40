#include "platform/PrintableText.h"

#include "platform/Utf8.h"

namespace sarnith::platform {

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

} // namespace sarnith::platform

namespace sarnith::platform {

namespace {

// Our own text: each line filtered, the line breaks kept.
void appendOurs(std::string &out, std::string_view text)
{
    for (std::size_t from = 0; from <= text.size();) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        out += printableText(text.substr(from, end - from));
        if (end < text.size())
            out += '\n';
        from = end + 1;
    }
}

template <typename T>
void appendNumber(std::string &out, const std::string &spec, T value)
{
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
    if (n > 0)
        out.append(buffer, std::min<std::size_t>(std::size_t(n), sizeof buffer - 1));
}

// Outside text made printable, then laid out by the conversion's own width
// and precision ("%-13s", "%.*s").
void appendText(std::string &out, const std::string &spec, const std::string &printable)
{
    if (spec == "%s") {
        out += printable;
        return;
    }
    const int n = std::snprintf(nullptr, 0, spec.c_str(), printable.c_str());
    if (n <= 0)
        return;
    std::string laid(std::size_t(n) + 1, '\0');
    std::snprintf(laid.data(), laid.size(), spec.c_str(), printable.c_str());
    laid.resize(std::size_t(n));
    out += laid;
}

} // namespace

std::string formatMessageV(const char *format, std::va_list arguments)
{
    std::va_list args;
    va_copy(args, arguments);
    std::string out;
    const std::string_view text(format);
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            ++i;
            continue;
        }
        appendOurs(out, text.substr(start, i - start));
        // flags, width, precision, length, conversion
        std::size_t j = i + 1;
        while (j < text.size() && std::string_view("-+ #0'").find(text[j]) != std::string_view::npos)
            ++j;
        int stars = 0;
        const auto digits = [&] {
            if (j < text.size() && text[j] == '*') {
                ++stars;
                ++j;
            }
            while (j < text.size() && text[j] >= '0' && text[j] <= '9')
                ++j;
        };
        digits();
        if (j < text.size() && text[j] == '.') {
            ++j;
            digits();
        }
        std::string length;
        while (j < text.size() && std::string_view("hlzjtL").find(text[j]) != std::string_view::npos)
            length += text[j++];
        if (j >= text.size())
            break;
        const char conversion = text[j];
        std::string spec(text.substr(i, j + 1 - i));
        // A width or precision from the arguments is written into the spec.
        while (stars-- > 0) {
            const std::size_t star = spec.find('*');
            spec.replace(star, 1, std::to_string(va_arg(args, int)));
        }
        switch (conversion) {
        case '%':
            out += '%';
            break;
        case 's': {
            const char *value = va_arg(args, const char *);
            appendText(out, spec, printableText(value ? value : "(null)"));
            break;
        }
        case 'c':
            out += printableText(std::string(1, static_cast<char>(va_arg(args, int))));
            break;
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            if (length == "z" || length == "t" || length == "j" || length == "l" || length == "ll")
                appendNumber(out, spec, va_arg(args, long long));
            else
                appendNumber(out, spec, va_arg(args, int));
            break;
        case 'f':
        case 'g':
        case 'e':
        case 'F':
        case 'G':
        case 'E':
            if (length == "L")
                appendNumber(out, spec, va_arg(args, long double));
            else
                appendNumber(out, spec, va_arg(args, double));
            break;
        case 'p':
            appendNumber(out, spec, va_arg(args, void *));
            break;
        default:
            out += spec;
            break;
        }
        i = start = j + 1;
    }
    appendOurs(out, text.substr(std::min(start, text.size())));
    va_end(args);
    return out;
}

std::string formatMessage(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::string text = formatMessageV(format, args);
    va_end(args);
    return text;
}

void printMessageV(std::FILE *to, const char *format, std::va_list arguments)
{
    const std::string text = formatMessageV(format, arguments);
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}

void printMessage(std::FILE *to, const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    printMessageV(to, format, args);
    va_end(args);
}

std::string quotedName(std::string_view name)
{
    return "\"" + printableText(name) + "\"";
}

} // namespace sarnith::platform
