// Throughput of the work the packer does per image byte: the checksum on each
// of its routes, the C API's vantrel_crc32 as a library caller gets it (also
// after the caller left the upper halves of the vector registers dirty) and
// the XIP word reversal, in bytes per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "format/xip_words.h"
#include "support/crc32.h"
#include "support/crc32_fast.h"
#include "vantrel/vantrel.h"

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

// What a caller's AVX code does when it returns without vzeroupper: the
// upper halves of a ymm register written (all ones), and left so. The
// compiler knows nothing of it, so it adds no vzeroupper of its own.
void dirty_upper_halves() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __asm__ volatile("vpcmpeqb %%ymm15, %%ymm15, %%ymm15" ::: "xmm15");
#endif
}

bool can_dirty_upper_halves() { return crc32_clmul128_available(); }  // the CPU and the OS run AVX

using Checksum = uint32_t (*)(uint32_t, const uint8_t*, uint32_t);

// One checksum over the benchmark's size, repeated; with `dirty`, the upper
// halves dirtied before each call.
void run_checksum(benchmark::State& state, Checksum checksum, bool dirty) {
    if (dirty && !can_dirty_upper_halves()) {
        state.SkipWithError("this CPU or system has no AVX: no upper halves to dirty");
        return;
    }
    const std::vector<uint8_t> data = program_bytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        if (dirty) dirty_upper_halves();
        uint32_t hash = checksum(0, data.data(), static_cast<uint32_t>(data.size()));
        benchmark::DoNotOptimize(hash);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Route(benchmark::State& state, const Crc32Route* route, bool dirty) {
    if (!route->runs_here()) {
        state.SkipWithError((std::string("needs ") + route->needs).c_str());
        return;
    }
    run_checksum(state, route->checksum, dirty);
}

uint32_t api_crc32(uint32_t crc, const uint8_t* bytes, uint32_t size) { return vantrel_crc32(crc, bytes, size); }

// vantrel_crc32 through libvantrel's C API; the label names the route the
// library took, which scripts/bench reads for the row's target.
void BM_ApiCrc32(benchmark::State& state, bool dirty) {
    state.SetLabel(crc32_route_name());
    run_checksum(state, api_crc32, dirty);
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

// Every route of crc32_fast.h by its name (crc32_slicing, crc32_clmul256,
// ...), clean and after dirtying the upper halves (.../dirty).
const bool kRoutesRegistered = [] {
    for (const Crc32Route& route : kCrc32Routes) {
        const std::string name = std::string("crc32_") + route.name;
        benchmark::RegisterBenchmark(name.c_str(), BM_Route, &route, false)->Apply(image_sizes);
        benchmark::RegisterBenchmark((name + "_dirty").c_str(), BM_Route, &route, true)->Apply(image_sizes);
    }
    return true;
}();

template <Checksum checksum>
void BM_Checksum(benchmark::State& state) {
    run_checksum(state, checksum, false);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Checksum, crc32_bytewise)->Name("crc32_bytewise")->Apply(image_sizes);
BENCHMARK_TEMPLATE(BM_Checksum, get_crc32)->Name("get_crc32")->Apply(image_sizes);
BENCHMARK_CAPTURE(BM_ApiCrc32, clean, false)->Name("vantrel_crc32")->Arg(64 << 20);
BENCHMARK_CAPTURE(BM_ApiCrc32, dirty, true)->Name("vantrel_crc32_dirty")->Arg(64 << 20);
BENCHMARK(BM_ReverseWords)->Name("reverse_words")->Apply(image_sizes);

}  // namespace vantrel
