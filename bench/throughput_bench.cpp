// Throughput of the work the packer does per image byte: the checksum on each
// of its routes and the XIP word reversal, in bytes per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "format/xip_words.h"
#include "support/crc32.h"
#include "support/crc32_fast.h"

namespace vantrel {

namespace {

// Sizes from a page-sized piece to a program larger than the CPU's caches.
void image_sizes(benchmark::internal::Benchmark* b) {
    b->Arg(4 << 10)->Arg(256 << 10)->Arg(64 << 20);
}

std::vector<uint8_t> program_bytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = 0x9E3779B9;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return bytes;
}

template <uint32_t (*Checksum)(uint32_t, const uint8_t*, uint32_t)>
void BM_Checksum(benchmark::State& state) {
    const std::vector<uint8_t> data = program_bytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        uint32_t hash = Checksum(0, data.data(), static_cast<uint32_t>(data.size()));
        benchmark::DoNotOptimize(hash);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_ChecksumClmul(benchmark::State& state) {
    if (!crc32_clmul128_available()) {
        state.SkipWithError("this CPU has no carry-less multiplication");
        return;
    }
    BM_Checksum<crc32_clmul128>(state);
}

void BM_ReverseWords(benchmark::State& state) {
    // Odd start and length, as a program image in the buffer may have.
    std::vector<uint8_t> data = program_bytes(static_cast<size_t>(state.range(0)) + 4);
    for (auto _ : state) {
        reverse_words(data.data() + 1, static_cast<size_t>(state.range(0)) + 2);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Checksum, crc32_bytewise)->Name("crc32_bytewise")->Apply(image_sizes);
BENCHMARK_TEMPLATE(BM_Checksum, crc32_slicing)->Name("crc32_slicing")->Apply(image_sizes);
BENCHMARK(BM_ChecksumClmul)->Name("crc32_clmul")->Apply(image_sizes);
BENCHMARK_TEMPLATE(BM_Checksum, get_crc32)->Name("get_crc32")->Apply(image_sizes);
BENCHMARK(BM_ReverseWords)->Name("reverse_words")->Apply(image_sizes);

}  // namespace vantrel
