#include "cabinet/CompressionRun.h"

#include <stdexcept>

namespace sarnith::cabinet {

std::string fciErrorText(int)
{
    return "Unknown error";
}

CompressionRun::CompressionRun(CompressionReporter &reporter, std::string stubPath)
    : FReporter(reporter), FStubPath(std::move(stubPath))
{
}

bool CompressionRun::run(const CabinetSettings &, const std::vector<FileRow> &)
{
    throw std::logic_error("the cabinet writer is not built yet");
}

} // namespace sarnith::cabinet
