/*
 * Simulates game services whose calls finish later, and records analytics events. Initialisation,
 * the dependency check and the consent check each run on a delayed thread, which posts the outcome
 * to the main-thread executor, where the shared operation is completed or failed. The region
 * setting decides both which consents are reported and whether events wait for an opt-in. Events
 * that pass are kept in memory and, when a log is attached, appended to it.
 */
#include "engine/services/GameServices.h"

#include <algorithm>
#include <cctype>

#include "engine/core/Log.h"

namespace rr {

const char* dependencyStatusName(DependencyStatus s) {
    switch (s) {
        case DependencyStatus::Available:
            return "Available";
        case DependencyStatus::UnavailableMissing:
            return "UnavailableMissing";
        case DependencyStatus::UnavailableUpdateRequired:
            return "UnavailableUpdateRequired";
    }
    return "Unknown";
}

// Two-character regions are treated as country codes in either case, others as names: "de" and
// "Europe" give gdpr, "cn" and "China" give pipl. Anything else, such as "Germany", needs no
// consent.
std::vector<std::string> requiredConsentsFor(const std::string& region) {
    if (region.size() != 2) {
        // Region names as the device profile may spell them.
        std::string lower;
        for (unsigned char c : region) lower += static_cast<char>(std::tolower(c));
        if (lower == "europe") return {"gdpr"};
        if (lower == "china") return {"pipl"};
        return {};
    }
    std::string r = region;
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return std::toupper(c); });
    static const char* const kGdpr[] = {"EU", "UK", "GB", "DE", "FR", "IT", "ES", "NL", "PL",
                                        "SE", "IE", "AT", "BE", "DK", "FI", "PT", "GR", "CZ"};
    for (const char* g : kGdpr)
        if (r == g) return {"gdpr"};
    if (r == "CN") return {"pipl"};
    return {};
}

GameServices::GameServices(MainThreadExecutor& executor, ServicesConfig config)
    : executor_(executor), config_(std::move(config)) {}

GameServices::~GameServices() {
    // jthreads join here; their posts go to an executor that outlives us.
    std::lock_guard lock(mutex_);
    // Destroying a jthread requests a stop and then joins it. A thread still in its delay leaves
    // without posting, so its operation never becomes done. The thread body does not take mutex_,
    // so joining under the lock cannot deadlock.
    threads_.clear();
}

// Runs `work` on a service thread after a delay and completes the op on the
// main thread with what it returned or threw.
template <class T, class Fn>
std::shared_ptr<AsyncOp<T>> GameServices::later(int delayMs, Fn work) {
    auto op = std::make_shared<AsyncOp<T>>();
    MainThreadExecutor* executor = &executor_;
    std::lock_guard lock(mutex_);
    // The thread shares ownership of the operation, so the result has somewhere to go even if the
    // caller drops its pointer.
    threads_.emplace_back([op, executor, delayMs, work](std::stop_token stop) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
        while (std::chrono::steady_clock::now() < until) {
            // Sleeping in one-millisecond steps lets a stop request end the wait early instead of
            // holding up destruction for the whole delay.
            if (stop.stop_requested()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::exception_ptr error;
        std::optional<T> value;
        try {
            value = work();
        } catch (...) {
            // An exception leaving a thread would terminate the program, so it is carried over and
            // rethrown by the operation's get().
            error = std::current_exception();
        }
        // AsyncOp has no lock, so it is changed only inside the posted function, on the main
        // thread.
        executor->post([op, error, value]() mutable {
            if (error)
                op->fail(error);
            else
                op->complete(std::move(*value));
        });
    });
    return op;
}

std::shared_ptr<AsyncOp<Unit>> GameServices::initialize() {
    // Repeated calls return the same operation and do not start a second delay.
    if (!init_) init_ = later<Unit>(config_.initDelayMs, [] { return Unit{}; });
    return init_;
}

std::shared_ptr<AsyncOp<std::vector<std::string>>> GameServices::checkForRequiredConsents() {
    // Readiness and settings are captured at the call. A check requested before initialisation is
    // done fails, even if initialisation finishes during the delay.
    const bool ready = initialized();
    const ServicesConfig cfg = config_;
    return later<std::vector<std::string>>(cfg.checkDelayMs, [ready, cfg] {
        if (!ready) throw ConsentCheckException("the game-services core is not initialised");
        switch (cfg.consentCheckFailure) {
            case ServicesConfig::Failure::ConsentCheck:
                throw ConsentCheckException("consent check failed for region " + cfg.region);
            case ServicesConfig::Failure::Other:
                throw std::runtime_error("analytics service unreachable");
            case ServicesConfig::Failure::None:
                break;
        }
        return requiredConsentsFor(cfg.region);
    });
}

}  // namespace rr

namespace rr {

std::shared_ptr<AsyncOp<DependencyStatus>> GameServices::checkAndFixDependencies() {
    const bool ok = config_.dependenciesAvailable;
    return later<DependencyStatus>(config_.checkDelayMs, [ok] {
        return ok ? DependencyStatus::Available : DependencyStatus::UnavailableMissing;
    });
}

void GameServices::logEvent(std::string name, double time, int64_t frame) {
    if (failNextEvent) {
        // Cleared before throwing so that only one event is rejected; that event is neither stored
        // nor counted as withheld.
        failNextEvent = false;
        throw std::runtime_error("analytics platform rejected the event");
    }
    // A missing opt-in callback counts as no consent. In region "CN" the event is then withheld
    // and not sent later.
    if (optInConsentRequired() && !(optInGiven_ && optInGiven_())) {
        ++withheld_;
        logDebug("analytics: '{}' not sent: the region needs an opt-in the player has not given",
                 name);
        return;
    }
    events_.push_back({std::move(name), time, frame});
    if (log_) log_->append(events_.back());
}

bool GameServices::optInConsentRequired() const {
    // Only pipl holds events back; a gdpr region such as "FR" passes this check.
    for (const std::string& c : requiredConsentsFor(config_.region))
        if (c == "pipl") return true;
    return false;
}

}  // namespace rr
