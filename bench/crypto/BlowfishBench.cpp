// Speed of the Blowfish engine: single blocks, a 4096-byte chunk in each
// mode as the component's file run feeds it, ECB over large chunks on one
// and two threads as the dialogs' file run feeds it, and the key schedule.
#include "crypto/Blowunit.h"
#include "crypto/EcbFileRun.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace sarnith;
using namespace sarnith::crypto;

namespace {

// Keyed once, also when the first callers are two threads at a time.
TBlowFish &keyedCipher()
{
    static TBlowFish &cipher = []() -> TBlowFish & {
        static TBlowFish keyed;
        keyed.SetKey("benchmark pass phrase");
        keyed.SetIVector("12345678");
        keyed.SetupKey();
        keyed.LoadIV();
        return keyed;
    }();
    return cipher;
}

// One block through the work block.
template <bool Encrypt>
void BM_Block(benchmark::State &state)
{
    TBlowFish &bf = keyedCipher();
    std::memset(bf.WorkBlock(), 0x5A, 8);
    for (auto _ : state) {
        if (Encrypt)
            bf.EncipherBlock();
        else
            bf.DecipherBlock();
        benchmark::DoNotOptimize(bf.WorkBlock());
    }
    state.SetBytesProcessed(state.iterations() * 8);
}
BENCHMARK(BM_Block<true>)->Name("BM_EncipherBlock");
BENCHMARK(BM_Block<false>)->Name("BM_DecipherBlock");

// One chunk of the file run: the work buffer enciphered in place.
template <bool Encrypt>
void BM_Chunk(benchmark::State &state)
{
    TBlowFish &bf = keyedCipher();
    bf.SetCipherMode(static_cast<TCipherMode>(state.range(0)));
    std::memset(bf.WorkBuffer(), 0x33, TCrypto::kChunkSize);
    bf.SetOutputArray(bf.WorkBuffer());
    for (auto _ : state) {
        bf.SetInputLength(TCrypto::kChunkSize);
        if (Encrypt)
            bf.EncipherData();
        else
            bf.DecipherData();
        benchmark::DoNotOptimize(bf.WorkBuffer());
    }
    state.SetBytesProcessed(state.iterations() * TCrypto::kChunkSize);
    state.SetLabel(state.range(0) == 0 ? "ECB" : state.range(0) == 1 ? "CBC" : "CFB");
}
BENCHMARK(BM_Chunk<true>)->Name("BM_EncipherData4096")->DenseRange(0, 2);
BENCHMARK(BM_Chunk<false>)->Name("BM_DecipherData4096")->DenseRange(0, 2);

// ECB over a chunk of the dialogs' file run, each thread on its own chunk
// with the one shared key schedule: the bound of the file run without I/O.
void BM_EcbChunk(benchmark::State &state)
{
    const TBlowFish &bf = keyedCipher();
    std::vector<std::uint8_t> chunk(kEcbFileChunk, 0x33);
    for (auto _ : state) {
        bf.encipherEcb(chunk.data(), chunk.size());
        benchmark::DoNotOptimize(chunk.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(chunk.size()));
}
BENCHMARK(BM_EcbChunk)->Name("BM_EncipherEcbChunk")->Threads(1)->Threads(2)->UseRealTime();

void BM_SetupKey(benchmark::State &state)
{
    TBlowFish bf;
    bf.SetKey("a pass phrase of some length");
    for (auto _ : state) {
        bf.SetupKey();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SetupKey);

} // namespace

BENCHMARK_MAIN();
