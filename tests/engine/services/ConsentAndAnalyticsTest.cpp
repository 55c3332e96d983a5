// The simulated consent service and the analytics platform's log: the flow of
// update, form and answer; the capped file and its funnel; no event sent while
// a required opt-in is missing.

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "engine/core/World.h"
#include "engine/services/AnalyticsLog.h"
#include "engine/services/ConsentService.h"
#include "engine/services/GameServices.h"

namespace rr {
namespace {

// Takes one service through update, load and three shows of the same form: answered, left alone,
// and made to fail. Callbacks report success by an empty error, so the flags are set from !e.
TEST(ConsentServiceTest, UpdateLoadShowAndAnswer) {
    World world;
    ConsentService consent(world.executor(), ConsentStatus::Required, /*autoDismiss=*/true, 0);
    world.addSystem(&consent);
    // The status given to the constructor stays hidden until an update has completed; before that
    // the service reports Unknown.
    EXPECT_EQ(consent.consentStatus(), ConsentStatus::Unknown);
    bool updated = false;
    consent.Update({}, [&](std::optional<FormError> e) { updated = !e; });
    world.frames(2);
    ASSERT_TRUE(updated);
    EXPECT_EQ(consent.consentStatus(), ConsentStatus::Required);
    EXPECT_TRUE(consent.IsConsentFormAvailable());

    // Kept outside the callback because the same form is shown again after it has been answered.
    std::shared_ptr<ConsentForm> form;
    consent.LoadForm([&](std::shared_ptr<ConsentForm> f, std::optional<FormError>) { form = f; });
    world.frames(2);
    ASSERT_TRUE(form);
    bool dismissed = false;
    form->Show([&](std::optional<FormError> e) { dismissed = !e; });
    EXPECT_TRUE(consent.formShowing());
    // A refusal is an answer too. The status becomes Obtained, which says only that the user has
    // answered; consentGiven tells what the answer was.
    EXPECT_TRUE(consent.answer(false));
    world.frame();
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(consent.consentStatus(), ConsentStatus::Obtained);
    EXPECT_FALSE(consent.consentGiven());

    // Headless, a form nobody answers closes itself, unanswered.
    form->Show([](std::optional<FormError>) {});
    // The form's own time is turned into frames at 60 a second, with two more so that rounding
    // down does not end the wait too early.
    world.frames(static_cast<int>(ConsentService::kHeadlessFormSeconds * 60) + 2);
    EXPECT_FALSE(consent.formShowing());

    // The failure is set for the Show step and used up by the call below, which reports it through
    // the same callback as a normal dismissal.
    consent.failNext(ConsentStep::Show, "boom");
    std::optional<FormError> err;
    form->Show([&](std::optional<FormError> e) { err = e; });
    world.frame();
    ASSERT_TRUE(err);
    EXPECT_EQ(toString(*err), "FormError(1, boom)");
    // The service is a local that the world holds by pointer, so it is taken out before it goes
    // out of scope.
    world.removeSystem(&consent);
}

TEST(ConsentServiceTest, NoFormWhereNoneIsRequired) {
    World world;
    ConsentService consent(world.executor(), ConsentStatus::NotRequired, true, 0);
    world.addSystem(&consent);
    consent.Update({}, nullptr);
    world.frames(2);
    EXPECT_FALSE(consent.IsConsentFormAvailable());
    std::optional<FormError> err;
    consent.LoadForm([&](std::shared_ptr<ConsentForm>, std::optional<FormError> e) { err = e; });
    world.frames(2);
    // Asking for a form when none is required still gets an answer, in the form of an error, so a
    // caller waiting on the callback is not left hanging.
    EXPECT_TRUE(err);
    world.removeSystem(&consent);
}

// Gives each test process its own folder, named by process id, so that runs side by side do not
// share a log.
class AnalyticsLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("rr_analytics_" + std::to_string(::getpid()));
        // Clears what an earlier run with the same process id may have left, since old lines would
        // upset the counts and sizes.
        std::filesystem::remove_all(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(AnalyticsLogTest, OneLineAnEventCappedAtTwoFiles) {
    // The cap of 200 bytes is far less than 30 lines need, so the log has to move on to a new file
    // and drop old lines.
    AnalyticsLog log(dir_ / "analytics.jsonl", 200);
    for (int i = 0; i < 30; ++i)
        log.append({"drivingMode_" + std::to_string(i % 3 + 1) + "_start", 0.5, i});
    EXPECT_TRUE(std::filesystem::exists(log.olderFile()));
    // The extra 80 bytes allow for a line that carries a file past its cap.
    EXPECT_LE(std::filesystem::file_size(log.file()), 200u + 80u);
    EXPECT_LE(std::filesystem::file_size(log.olderFile()), 200u + 80u);
    const AnalyticsLog::Read r = AnalyticsLog::read(log.file());
    ASSERT_FALSE(r.names.empty());
    EXPECT_LT(r.names.size(), 30u) << "the oldest lines went";
    // The last event has i = 29, and 29 % 3 + 1 = 3, so the newest line must be the one for mode
    // number 3.
    EXPECT_EQ(r.names.back(), "drivingMode_3_start");

    // A damaged line is counted and skipped.
    std::ofstream(log.file(), std::ios::app) << "{not json\n";
    EXPECT_EQ(AnalyticsLog::read(log.file()).unreadable, 1);
}

// The twelve names give four rows, ordered by mode and then by level as a number: driving 2 comes
// before driving 10, which text order would reverse. The last two names make no row, one having no
// mode and the other no number for its level.
TEST(AnalyticsFunnelTest, CountsOutcomesByModeAndLevel) {
    const std::vector<std::string> names = {"drivingMode_2_start",
                                            "drivingMode_2_completed",
                                            "drivingMode_2_next",
                                            "drivingMode_2_start",
                                            "drivingMode_2_restart",
                                            "parkingMode_12_start",
                                            "parkingMode_12_failed",
                                            "steeringMode_12_start",
                                            "steeringMode_12_skipped",
                                            "drivingMode_10_start",
                                            "menu_opened",
                                            "drivingMode_x_start"};
    const std::vector<FunnelRow> rows = funnelOf(names);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].mode, "driving");
    EXPECT_EQ(rows[0].level, 2);
    EXPECT_EQ(rows[0].started, 2);
    EXPECT_EQ(rows[0].completed, 1);
    EXPECT_EQ(rows[0].next, 1);
    EXPECT_EQ(rows[0].restarted, 1);
    EXPECT_EQ(rows[1].level, 10);
    EXPECT_EQ(rows[2].mode, "parking");
    EXPECT_EQ(rows[2].failed, 1);
    EXPECT_EQ(rows[3].mode, "steering");
    EXPECT_EQ(rows[3].skipped, 1);
    const std::string table = funnelTable(rows);
    EXPECT_NE(table.find("started"), std::string::npos);
    // The level is padded into a column, so this also fixes the table's spacing.
    EXPECT_NE(table.find("parking      12"), std::string::npos);
}

TEST(AnalyticsConsentTest, NothingIsSentWhileARequiredOptInIsMissing) {
    World world;
    for (const char* region : {"CN", "EEA", "other"}) {
        SCOPED_TRACE(region);
        ServicesConfig cfg;
        cfg.region = region;
        // Each region gets new services, so the event counts start from zero.
        GameServices services(world.executor(), cfg);
        bool given = false;
        // The source is a function reading the local flag, so changing the flag between the two
        // events is enough; nothing has to be set again.
        services.setOptInSource([&] { return given; });
        services.logEvent("drivingMode_1_start", 0, 1);
        given = true;
        services.logEvent("drivingMode_1_completed", 0, 2);
        const bool pipl = std::string(region) == "CN";
        EXPECT_EQ(services.optInConsentRequired(), pipl);
        // In CN the first event is withheld and the second kept, giving one of each. The withheld
        // event is not sent later when the opt-in arrives, or there would be two. Elsewhere both
        // are kept.
        EXPECT_EQ(services.events().size(), pipl ? 1u : 2u);
        EXPECT_EQ(services.events().back().name, "drivingMode_1_completed");
        EXPECT_EQ(services.eventsWithheld(), pipl ? 1 : 0);
    }
}

}  // namespace
}  // namespace rr
