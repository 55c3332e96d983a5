// Cost of the store's reads (from memory) and durable writes (an fsync each).
// The store lives in a fresh folder under $TMPDIR, so write figures are those
// of that file system: point TMPDIR at the disk you care about.

#include "engine/platform/Store.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>

namespace {

namespace fs = std::filesystem;

class StoreBench : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override {
        std::string pattern = (fs::temp_directory_path() / "rr-store-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        store_ = rr::Store::open(folder_ / "store.db");
        // About what a player's store holds after a while.
        for (int i = 0; i < 200; ++i)
            store_->setInt("level." + std::to_string(i) + ".stars", i % 4);
        store_->setInt(presentKey_, 1234);
    }
    void TearDown(const benchmark::State&) override {
        store_.reset();
        fs::remove_all(folder_);
    }

protected:
    fs::path folder_;
    std::unique_ptr<rr::Store> store_;
    std::string presentKey_ = "player.coins";
    std::string absentKey_ = "player.never.written";
};

BENCHMARK_F(StoreBench, ReadPresentKey)(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(presentKey_);
        benchmark::DoNotOptimize(store_->getInt(presentKey_));
    }
}

BENCHMARK_F(StoreBench, ReadAbsentKey)(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(absentKey_);
        benchmark::DoNotOptimize(store_->getInt(absentKey_));
    }
}

// Each write stores a new value: an unchanged one never reaches the disk.
BENCHMARK_F(StoreBench, DurableWrite)(benchmark::State& state) {
    int32_t value = 0;
    for (auto _ : state) store_->setInt(presentKey_, ++value);
}

BENCHMARK_F(StoreBench, WriteOfUnchangedValue)(benchmark::State& state) {
    for (auto _ : state) store_->setInt(presentKey_, 1234);
}

}  // namespace
