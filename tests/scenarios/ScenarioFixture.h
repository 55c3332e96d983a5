#pragma once

// A real Game on the real content, with a fresh saved game in a folder of its
// own per test, and scripts given inline.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/Game.h"
#include "app/ScriptRunner.h"

namespace rr::test {

class ScenarioFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("rr_scenario_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        stop();
        std::filesystem::remove_all(dir_);
    }

    // The running game, started on first use with the options `configure` set.
    Game& game() {
        if (!game_) {
            GameOptions o;
            o.headless = true;
            o.content = RR_TEST_CONTENT_DIR;
            o.store = dir_ / "store.db";
            if (configure) configure(o);
            game_ = std::make_unique<Game>(o, RR_ROADRULES_EXE);
        }
        return *game_;
    }
    // Ends the game; the next game() opens the same saved game.
    virtual void stop() { game_.reset(); }

    // Runs steps (a JSON list), in `scene` when one is named.
    nlohmann::json play(const std::string& steps, const std::string& scene = "") {
        const std::string head = scene.empty() ? "" : R"("scene": ")" + scene + R"(", )";
        return runScript(game(), nlohmann::json::parse("{" + head + R"("steps": )" + steps + "}"),
                         "inline");
    }
    // The error a script stops with (a test failure when it runs through).
    std::string errorOf(const std::string& steps, const std::string& scene = "") {
        try {
            play(steps, scene);
        } catch (const ScriptError& e) {
            return e.what();
        }
        ADD_FAILURE() << "the script ran through: " << steps;
        return "";
    }

    std::filesystem::path dir_;
    std::function<void(GameOptions&)> configure;
    std::unique_ptr<Game> game_;
};

}  // namespace rr::test
