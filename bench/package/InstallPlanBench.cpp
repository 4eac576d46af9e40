// Planning an installation from hostile and large setup scripts: 65,000
// files in one section (planning must stay in proportion to the script), one
// section named 200,000 times on one CopyFiles line (planned once), and
// 50,000 sections. Memory stays with the plan: watch the maximum resident size
// (/usr/bin/time -v build/bin/bench_package).
#include "package/InstallPlan.h"
#include "support/HandCabinets.h"
#include "support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace sarnith::package;

namespace {

struct Scripts {
    sarnith::test::ScratchDir dir{"bench-plan"};

    Scripts()
    {
        constexpr int kFiles = 65000;
        std::vector<sarnith::test::HandFile> files;
        std::string disks, section, sections, copyFiles, destinations;
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "f" + std::to_string(i) + ".txt";
            files.push_back({name, ""});
            disks += name + "=1\r\n";
            section += name + "\r\n";
        }
        sarnith::test::writeFile(dir / "many.cab", sarnith::test::handCabinet(files));
        const std::string head = "[SourceDisksNames]\r\n1=d,many.cab\r\n[SourceDisksFiles]\r\n" + disks;
        sarnith::test::writeFile(dir / "many.inf", "[DefaultInstall]\r\nCopyFiles=files\r\n" + head
                                                       + "[DestinationDirs]\r\nfiles=30,app\r\n[files]\r\n" + section);
        std::string repeated = "CopyFiles=files";
        for (int i = 0; i < 200000; ++i)
            repeated += ",files";
        sarnith::test::writeFile(dir / "repeated.inf", "[DefaultInstall]\r\n" + repeated + "\r\n" + head
                                                           + "[DestinationDirs]\r\nfiles=30,app\r\n[files]\r\n"
                                                           + section);
        for (int i = 0; i < 50000; ++i) {
            const std::string name = "s" + std::to_string(i);
            copyFiles += (i ? "," : "") + name;
            destinations += name + "=30,dir" + std::to_string(i % 100) + "\r\n";
            sections += "[" + name + "]\r\nf" + std::to_string(i) + ".txt\r\n";
        }
        sarnith::test::writeFile(dir / "sections.inf", "[DefaultInstall]\r\nCopyFiles=" + copyFiles + "\r\n" + head
                                                           + "[DestinationDirs]\r\n" + destinations + sections);
    }
};

Scripts &scripts()
{
    static Scripts made;
    return made;
}

void plan(benchmark::State &state, const char *script)
{
    const std::string path = scripts().dir / script;
    const std::string root = scripts().dir / "root";
    for (auto _ : state) {
        InstallPlan plan = planInstall(path, root);
        benchmark::DoNotOptimize(plan.files.data());
        state.counters["files"] = static_cast<double>(plan.files.size());
    }
}

void BM_Plan65000Files(benchmark::State &state)
{
    plan(state, "many.inf");
}
void BM_PlanOneSectionNamed200000Times(benchmark::State &state)
{
    plan(state, "repeated.inf");
}
void BM_Plan50000Sections(benchmark::State &state)
{
    plan(state, "sections.inf");
}

} // namespace

BENCHMARK(BM_Plan65000Files)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanOneSectionNamed200000Times)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plan50000Sections)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
