// The main-thread executor: work from other threads runs at the start of the
// next frame, on the thread that runs the frames.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CoreTestSupport.h"

namespace rr::test {
namespace {

using testing::ElementsAre;

// Posts closures to the world's executor and steps frames to see when, where and in what order
// they run. Work comes from a single joined thread, from two threads racing the frame loop, and
// from work that is itself being drained. Results go into plain vectors, which is sound because
// the closures run on the thread that steps the frames.
class ExecutorTest : public CoreTest {};

TEST_F(ExecutorTest, WorkPostedFromAnotherThreadRunsInOrderAtTheStartOfTheNextFrame) {
    addProbe<Ticker>(world.createObject("O"), "o");
    world.frame();
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::thread::id> ranOn;

    std::thread service([&] {
        for (int i = 0; i < 3; ++i)
            world.executor().post([&, i] {
                ranOn.push_back(std::this_thread::get_id());
                note("work " + std::to_string(i), world);
            });
    });
    // Joining first means all three posts are in, so pending() is exactly 3 and not a matter of
    // timing.
    service.join();
    EXPECT_EQ(world.executor().pending(), 3u);
    EXPECT_TRUE(ranOn.empty()) << "nothing runs before the next frame";

    const size_t mark = journal().mark();
    world.frame();
    EXPECT_THAT(entries(mark),
                ElementsAre("work 0", "work 1", "work 2", "o.update", "o.lateUpdate"));
    EXPECT_THAT(ranOn, ElementsAre(mainThread, mainThread, mainThread));
    EXPECT_EQ(world.executor().pending(), 0u);
}

TEST_F(ExecutorTest, WorkPostedWhileFramesRunIsNeitherLostNorReordered) {
    constexpr int kPerThread = 500;
    // One list per posting thread: order is checked within a thread, not between the two.
    std::vector<int> seen[2];
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                world.executor().post([&, t, i] { seen[t].push_back(i); });
            // Counted after the thread's last post. The loop below reads done before pending(), so
            // once it sees 2 and then an empty queue, no post can still be on its way.
            ++done;
        });
    while (done < 2 || world.executor().pending() > 0) world.frame();
    for (auto& th : threads) th.join();
    for (int t = 0; t < 2; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(kPerThread));
        EXPECT_TRUE(std::is_sorted(seen[t].begin(), seen[t].end()));
    }
}

TEST_F(ExecutorTest, WorkPostedWhileDrainingWaitsAndThrowingWorkDoesNotStopTheRest) {
    Log::get().setEchoLevel(LogLevel::Off);
    std::vector<int64_t> ranIn;
    world.executor().post([&] {
        ranIn.push_back(world.time().frameCount);
        world.executor().post([&] { ranIn.push_back(world.time().frameCount); });
    });
    world.executor().post([] { throw std::runtime_error("service fell over"); });
    // An int is not a std::exception, so a handler for that type alone would let it through.
    world.executor().post([] { throw 42; });
    world.executor().post([&] { ranIn.push_back(world.time().frameCount); });
    world.frames(3);
    Log::get().setEchoLevel(LogLevel::Warning);
    // The first and last items run in frame 1; the item posted during that drain waits for frame
    // 2.
    EXPECT_THAT(ranIn, ElementsAre(1, 1, 2));
    EXPECT_TRUE(logged({"service fell over"}));
}

}  // namespace
}  // namespace rr::test
