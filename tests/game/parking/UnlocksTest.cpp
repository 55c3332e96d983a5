// The progress rule both level controllers apply.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "engine/platform/Device.h"
#include "engine/platform/Store.h"
#include "game/progress/Unlocks.h"
#include "game/startup/StoreKeys.h"

namespace rr {
namespace {

// Runs the unlock functions against a real store file and checks the values they leave in it.
// SetUp opens an empty store in the temporary directory, and the tests write the counters, call
// one function and read the counters back. The process id in the file name keeps test processes
// running side by side off each other's store.
class UnlocksTest : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = std::filesystem::path(::testing::TempDir()) /
                ("rr_unlocks_" + std::to_string(::getpid()) + ".db");
        std::filesystem::remove(file_);
        store_ = Store::open(file_);
    }
    // The store is closed before its file is deleted.
    void TearDown() override {
        store_.reset();
        std::filesystem::remove(file_);
    }
    void locks(int driving, int parking, int steering) {
        store_->setInt(keys::kDrivingLockLevels, driving);
        store_->setInt(keys::kParkingLockLevels, parking);
        store_->setInt(keys::kSteeringLockLevels, steering);
    }
    std::filesystem::path file_;
    std::unique_ptr<Store> store_;
};

TEST_F(UnlocksTest, TheModesOpenAboveElevenAndTwentyOneUnlockedLevelsOneAtATime) {
    struct Case {
        int driving, parking, steering;
        int mode2Before, mode3Before;
        int mode2After, mode3After;
    };
    const Case cases[] = {
        {5, 4, 2, 0, 0, 0, 0},    // 11: nothing yet
        {6, 4, 2, 0, 0, 1, 0},    // 12: parking opens
        {10, 10, 2, 0, 0, 1, 0},  // 22, but never both in one call
        {10, 10, 2, 1, 0, 1, 1},  // then steering
        {10, 10, 1, 1, 0, 1, 0},  // 21: not yet
    };
    // All five values are written anew for each row, so no row depends on what the one before it
    // unlocked.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.driving << "+" << c.parking << "+" << c.steering);
        locks(c.driving, c.parking, c.steering);
        store_->setInt(keys::kMode2, c.mode2Before);
        store_->setInt(keys::kMode3, c.mode3Before);
        unlocks::unlockMode(*store_);
        EXPECT_EQ(store_->getInt(keys::kMode2), c.mode2After);
        EXPECT_EQ(store_->getInt(keys::kMode3), c.mode3After);
    }
}

TEST_F(UnlocksTest, OnlyTheHighestUnlockedLevelBelowTheEndOfTheListOpensTheNext) {
    struct Case {
        int level, lock, count;
        bool opened;
        int lockAfter;
    };
    // Level 5 with lock 5 opens 6. Level 3 under lock 6 is a replay and changes nothing. Level 24
    // opens the last of 25, and level 25 has no next one.
    const Case cases[] = {
        {5, 5, 25, true, 6},
        {3, 6, 25, false, 6},
        {24, 24, 25, true, 25},
        {25, 25, 25, false, 25},
    };
    for (const Case& c : cases) {
        store_->setInt(keys::kParkingLockLevels, c.lock);
        EXPECT_EQ(unlocks::unlockNextLevel(*store_, keys::kParkingLockLevels, c.level, c.count),
                  c.opened);
        EXPECT_EQ(store_->getInt(keys::kParkingLockLevels), c.lockAfter);
    }
}

TEST_F(UnlocksTest, TheRatingRequestCountsToFourAndWaitsForTheNetwork) {
    Device device;
    store_->setInt(keys::kMission4Rate, 0);
    // The three calls raise the count to 3 and are refused; the fourth may ask.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(unlocks::askForRating(*store_, nullptr, &device));
    EXPECT_EQ(store_->getInt(keys::kMission4Rate), 3);
    // With no ad call site the device's reachability answers.
    device.network().setReachability(NetworkReachability::None);
    // Without a network the count stays at 3, so the request is put off and not lost: the next
    // call with a network succeeds.
    EXPECT_FALSE(unlocks::askForRating(*store_, nullptr, &device));
    EXPECT_EQ(store_->getInt(keys::kMission4Rate), 3);
    device.network().setReachability(NetworkReachability::Wifi);
    EXPECT_TRUE(unlocks::askForRating(*store_, nullptr, &device));
    // Once this key is 1 the request is refused even with a network.
    store_->setInt(keys::kRateUs, 1);
    EXPECT_FALSE(unlocks::askForRating(*store_, nullptr, &device));
}

}  // namespace
}  // namespace rr
