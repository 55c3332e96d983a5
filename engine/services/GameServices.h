#pragma once

// Simulated game-services core and analytics platform. The shipped game talks
// to outside services here; this build answers from the device profile, with
// the same shape: asynchronous initialisation on another thread, a
// required-consents check by region, its own consent-check failure type, and
// name-only event logging that tests and reports can read.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Executor.h"
#include "engine/services/AnalyticsLog.h"
#include "engine/services/Async.h"

namespace rr {

// The analytics service's own failure of a consent check; callers swallow it.
class ConsentCheckException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ServicesConfig {
    std::string region = "other";  // consent region of the device
    int initDelayMs = 30;          // how long the core takes to initialise
    int checkDelayMs = 10;         // how long the consent check takes
    enum class Failure { None, ConsentCheck, Other };
    Failure consentCheckFailure = Failure::None;  // make the check fail, for tests
    bool dependenciesAvailable = true;            // what the analytics dependency check answers
};

// What the analytics platform's dependency check answers.
enum class DependencyStatus { Available, UnavailableMissing, UnavailableUpdateRequired };
const char* dependencyStatusName(DependencyStatus s);

// One analytics event as the simulated platform received it.
struct AnalyticsEvent {
    std::string name;
    double time = 0.0;  // game time when sent
    int64_t frame = 0;
};

// The consent identifiers a region requires: "gdpr" in the EU and UK, "pipl"
// in China, none elsewhere.
std::vector<std::string> requiredConsentsFor(const std::string& region);

class GameServices {
public:
    GameServices(MainThreadExecutor& executor, ServicesConfig config);
    // Waits for its threads. Destroy it before the world whose executor it
    // posts to.
    ~GameServices();
    GameServices(const GameServices&) = delete;
    GameServices& operator=(const GameServices&) = delete;

    const ServicesConfig& config() const { return config_; }

    // The core's initialisation; the first call starts it, later calls share it.
    std::shared_ptr<AsyncOp<Unit>> initialize();
    bool initialized() const { return init_ && init_->done() && !init_->failed(); }

    // Which consents the player's region requires. Fails with
    // ConsentCheckException before the core is initialised.
    std::shared_ptr<AsyncOp<std::vector<std::string>>> checkForRequiredConsents();

    // ---- the analytics platform ----
    std::shared_ptr<AsyncOp<DependencyStatus>> checkAndFixDependencies();
    // Creates the default app instance on first use.
    void createDefaultApp() { defaultApp_ = true; }
    bool hasDefaultApp() const { return defaultApp_; }
    // The crash reporter's "report uncaught exceptions as fatal" setting.
    bool crashReportsFatal = false;
    // Events logged so far (name only, as the platform takes them).
    void logEvent(std::string name, double time, int64_t frame);
    const std::vector<AnalyticsEvent>& events() const { return events_; }
    // Makes the next logEvent throw, for tests of the failure path.
    bool failNextEvent = false;

    // Whether the region needs an opt-in before anything is sent ("pipl").
    bool optInConsentRequired() const;
    // Where the player's opt-in comes from (the consent form's answer).
    void setOptInSource(std::function<bool()> given) { optInGiven_ = std::move(given); }
    // Events not sent because an opt-in was required and not given.
    int eventsWithheld() const { return withheld_; }
    // Keeps every event sent in this file too (null: none).
    void setLog(AnalyticsLog* log) { log_ = log; }

private:
    template <class T, class Fn>
    std::shared_ptr<AsyncOp<T>> later(int delayMs, Fn work);

    MainThreadExecutor& executor_;
    ServicesConfig config_;
    std::shared_ptr<AsyncOp<Unit>> init_;
    bool defaultApp_ = false;
    std::vector<AnalyticsEvent> events_;
    std::function<bool()> optInGiven_;
    int withheld_ = 0;
    AnalyticsLog* log_ = nullptr;
    std::mutex mutex_;
    std::vector<std::jthread> threads_;
};

}  // namespace rr
