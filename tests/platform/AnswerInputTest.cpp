#include "platform/Terminal.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace sarnith::test {
namespace {

using Result = platform::AnswerInput::Result;

// Standard input read from `bytes` while this lives, through a file (which a
// reader could read to its end in one go) or a pipe.
class StandardInputFrom {
public:
    StandardInputFrom(const ScratchDir &dir, const std::string &bytes) : FSaved(::dup(STDIN_FILENO))
    {
        const auto file = dir / "input";
        writeFile(file, bytes);
        const int fd = ::open(file.c_str(), O_RDONLY);
        ::dup2(fd, STDIN_FILENO);
        ::close(fd);
    }
    ~StandardInputFrom()
    {
        ::dup2(FSaved, STDIN_FILENO);
        ::close(FSaved);
    }
    StandardInputFrom(const StandardInputFrom &) = delete;
    StandardInputFrom &operator=(const StandardInputFrom &) = delete;

private:
    int FSaved;
};

// Every answer until the end of the input: "=TEXT" for a line, "!" for one
// refused as too long (with the bytes it kept), "." for the end.
std::vector<std::string> answers(const std::string &input, std::size_t limit)
{
    ScratchDir dir("answers");
    StandardInputFrom from(dir, input);
    platform::AnswerInput reader;
    std::vector<std::string> got;
    for (;;) {
        std::string line;
        const Result result = reader.readLine("", line, false, limit);
        if (result == Result::EndOfInput) {
            got.push_back(".");
            return got;
        }
        got.push_back((result == Result::Line ? "=" : "!") + line);
        if (result != Result::Line)
            return got; // what follows a refused line is out of step
    }
}

TEST(AnswerInput, LinesAreTakenOneByOneAndRefusedJustPastTheLimit)
{
    std::string manyShort;
    std::vector<std::string> manyShortAnswers;
    for (int i = 0; i < 3000; ++i) {
        manyShort += "ab" + std::to_string(i % 10) + "\r\n";
        manyShortAnswers.push_back("=ab" + std::to_string(i % 10));
    }
    manyShortAnswers.push_back(".");
    std::string nearLimit;
    std::vector<std::string> nearLimitAnswers;
    for (int i = 0; i < 20; ++i) {
        nearLimit += std::string(1000, static_cast<char>('a' + i)) + "\n";
        nearLimitAnswers.push_back("=" + std::string(1000, static_cast<char>('a' + i)));
    }
    nearLimitAnswers.push_back(".");
    const struct {
        const char *what;
        std::string input;
        std::size_t limit;
        std::vector<std::string> expected;
    } rows[] = {
        {"nothing", "", 4, {"."}},
        {"empty lines", "\n\n", 4, {"=", "=", "."}},
        {"CR LF and a last line without its end", "a\r\nb", 4, {"=a", "=b", "."}},
        {"a line of the limit", "abcd\nx\n", 4, {"=abcd", "=x", "."}},
        {"a line of the limit with CR LF", "abcd\r\nx\n", 4, {"=abcd", "=x", "."}},
        {"a line of the limit without its end", "abcd", 4, {"=abcd", "."}},
        {"one byte too many", "abcde\nx\n", 4, {"!abcd"}},
        {"one byte too many without its end", "abcde", 4, {"!abcd"}},
        {"a CR that is no line end counts", "abc\rd\n", 4, {"!abc\r"}},
        {"lines across many reads", manyShort, 1024, manyShortAnswers},
        {"lines near the limit across reads", nearLimit, 1024, nearLimitAnswers},
        {"the largest limit kept", std::string(4095, 'x') + "\n", 1 << 20, {"=" + std::string(4095, 'x'), "."}},
        {"past the largest limit", std::string(4096, 'x') + "\n", 1 << 20, {"!" + std::string(4095, 'x')}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(answers(row.input, row.limit), row.expected);
    }
}

} // namespace
} // namespace sarnith::test
