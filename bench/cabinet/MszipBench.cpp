// Speed of one MSZIP data block, for each compressor and a few levels, on
// text-like and incompressible input.
#include "cabinet/Mszip.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

using namespace sarnith::cabinet::mszip;

namespace {

std::vector<std::uint8_t> input(bool text)
{
    std::vector<std::uint8_t> bytes(2 * kBlockSize);
    std::mt19937 random(42);
    static const char *const words[] = {"cabinet ", "folder ", "int ", "return ", "struct ", "(void)\n", "{\n", "};\n"};
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (text) {
            for (const char *w = words[random() % 8]; *w && i < bytes.size(); ++w)
                bytes[i++] = static_cast<std::uint8_t>(*w);
        } else {
            bytes[i++] = static_cast<std::uint8_t>(random());
        }
    }
    return bytes;
}

void BM_Block(benchmark::State &state, Method method, bool text)
{
    const int level = static_cast<int>(state.range(0));
    BlockCompressor compressor(method, level);
    auto bytes = input(text);
    std::vector<std::uint8_t> out(kMaxCompressed);
    std::size_t size = 0;
    for (auto _ : state) {
        size = compressor.compress(bytes.data(), kBlockSize, bytes.data() + kBlockSize, kBlockSize, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlockSize);
    state.counters["ratio"] = static_cast<double>(size) / kBlockSize;
}

} // namespace

BENCHMARK_CAPTURE(BM_Block, libdeflate_text, Method::Libdeflate, true)->Arg(1)->Arg(6)->Arg(9);
BENCHMARK_CAPTURE(BM_Block, zlib_dictionary_text, Method::ZlibDictionary, true)->Arg(1)->Arg(6)->Arg(9);
BENCHMARK_CAPTURE(BM_Block, libdeflate_noise, Method::Libdeflate, false)->Arg(6);
BENCHMARK_CAPTURE(BM_Block, zlib_dictionary_noise, Method::ZlibDictionary, false)->Arg(6);

BENCHMARK_MAIN();
