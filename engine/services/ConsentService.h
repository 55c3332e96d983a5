#pragma once

// The simulated consent service that goes with the ad SDK. It answers from the
// device profile's consent settings: an information update (asynchronous, its
// result on the main thread through the executor), whether a form is
// available, the player's consent status, loading the form and showing it.
// The form is drawn over the game with its choices; the player's answer is
// the service's to keep (status obtained), as on a phone. Headless, a form
// nobody answers closes itself after kHeadlessFormSeconds, unanswered.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/platform/DeviceProfile.h"

namespace rr {

struct ConsentRequestParameters {
    bool tagForUnderAgeOfConsent = false;
};

struct FormError {
    int code = 0;
    std::string message;
};
// "FormError(code, message)": what the game writes to its error log.
std::string toString(const FormError& e);

class ConsentService;

class ConsentForm : public std::enable_shared_from_this<ConsentForm> {
public:
    // Shows the form; `onDismissed` hears when the player answered (no error)
    // or why it could not show.
    void Show(std::function<void(std::optional<FormError>)> onDismissed);
    int id() const { return id_; }

private:
    friend class ConsentService;
    ConsentService* service_ = nullptr;
    std::weak_ptr<bool> alive_;
    int id_ = 0;
};

// Which step of the flow fails, for tests and scripts.
enum class ConsentStep { Update, Load, Show };

class ConsentService : public System {
public:
    static constexpr float kHeadlessFormSeconds = 5.0f;

    ConsentService(MainThreadExecutor& executor, ConsentStatus status, bool autoDismiss,
                   int latencyMs = 50);

    void Update(const ConsentRequestParameters& params,
                std::function<void(std::optional<FormError>)> onUpdated);
    bool IsConsentFormAvailable() const;
    // Unknown until the first update.
    ConsentStatus consentStatus() const { return status_; }
    void LoadForm(
        std::function<void(std::shared_ptr<ConsentForm>, std::optional<FormError>)> onLoaded);
    // Forgets the answer: the status is unknown until the next update.
    void Reset();

    // ---- the form on screen ----
    bool formShowing() const { return static_cast<bool>(showing_); }
    // The player's choice: true consents, false does not. Either way the
    // status becomes obtained and the form closes. False when no form is up.
    bool answer(bool consent);
    // Closes the form without an answer (the status stays as it was).
    bool dismiss();
    // Whether the player consented in the form (personalised ads, analytics).
    bool consentGiven() const { return consentGiven_; }
    int formsShown() const { return formsShown_; }
    int formsLoaded() const { return formsLoaded_; }
    int updates() const { return updates_; }

    void failNext(ConsentStep step, std::string message);

    void frameBegin(World& world) override;

private:
    friend class ConsentForm;
    void show(std::function<void(std::optional<FormError>)> onDismissed);
    std::optional<FormError> takeFailure(ConsentStep step);
    void later(std::function<void()> work);
    void close();

    MainThreadExecutor& executor_;
    ConsentStatus profileStatus_;
    ConsentStatus status_ = ConsentStatus::Unknown;
    bool autoDismiss_;
    int latencyMs_;
    bool updated_ = false;
    bool consentGiven_ = false;
    int nextId_ = 1;
    int formsShown_ = 0;
    int formsLoaded_ = 0;
    int updates_ = 0;
    double now_ = 0.0;
    double formOpenedAt_ = 0.0;
    std::function<void(std::optional<FormError>)> showing_;
    std::vector<std::pair<double, std::function<void()>>> queued_;
    std::vector<std::pair<ConsentStep, std::string>> failures_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace rr
