/*
 * Simulates a consent flow of update, form load and form display on the world's unscaled clock.
 * Update and load requests decide on a scripted failure at once, then queue their answer with a
 * due time. Each frame advances the clock and passes due answers through a short-lived thread to
 * the main-thread executor. A successful update has to be delivered before a form can be loaded.
 * Showing a form stores its dismissal handler, and closing the form posts that handler.
 */
#include "engine/services/ConsentService.h"

#include <thread>

namespace rr {

std::string toString(const FormError& e) {
    return "FormError(" + std::to_string(e.code) + ", " + e.message + ")";
}

void ConsentForm::Show(std::function<void(std::optional<FormError>)> onDismissed) {
    // The form holds a plain pointer to the service, so the weak token tells whether the service
    // still exists. When it is gone, nothing is shown and onDismissed is not called.
    if (alive_.expired() || !service_) return;
    service_->show(std::move(onDismissed));
}

ConsentService::ConsentService(MainThreadExecutor& executor, ConsentStatus status, bool autoDismiss,
                               int latencyMs)
    : executor_(executor),
      profileStatus_(status),
      autoDismiss_(autoDismiss),
      latencyMs_(latencyMs) {}

// The due time counts from the last frame's clock: at 2.0 seconds with 50 ms latency, the answer
// is due at 2.05 and leaves on the first frame that reaches it.
void ConsentService::later(std::function<void()> work) {
    queued_.emplace_back(now_ + latencyMs_ / 1000.0, std::move(work));
}

// Takes the oldest failure scripted for this step and removes it, so each one spoils a single call
// and failures for other steps stay queued.
std::optional<FormError> ConsentService::takeFailure(ConsentStep step) {
    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
        if (it->first != step) continue;
        FormError e{1, it->second};
        failures_.erase(it);
        return e;
    }
    return std::nullopt;
}

void ConsentService::failNext(ConsentStep step, std::string message) {
    failures_.emplace_back(step, std::move(message));
}

void ConsentService::Update(const ConsentRequestParameters&,
                            std::function<void(std::optional<FormError>)> onUpdated) {
    ++updates_;
    std::optional<FormError> error = takeFailure(ConsentStep::Update);
    later([this, error, onUpdated = std::move(onUpdated)] {
        if (!error) {
            updated_ = true;
            // An answer given before stays; otherwise the region's status.
            if (status_ != ConsentStatus::Obtained) status_ = profileStatus_;
        }
        if (onUpdated) onUpdated(error);
    });
}

bool ConsentService::IsConsentFormAvailable() const {
    return updated_ &&
           (profileStatus_ == ConsentStatus::Required || profileStatus_ == ConsentStatus::Obtained);
}

void ConsentService::LoadForm(
    std::function<void(std::shared_ptr<ConsentForm>, std::optional<FormError>)> onLoaded) {
    std::optional<FormError> error = takeFailure(ConsentStep::Load);
    // Availability is judged when the load is requested, not when it is answered. A load requested
    // before the update's answer has run gets error 2, even if that answer arrives first. A
    // scripted failure takes precedence.
    if (!error && !IsConsentFormAvailable()) error = FormError{2, "No available form."};
    later([this, error, onLoaded = std::move(onLoaded)] {
        std::shared_ptr<ConsentForm> form;
        if (!error) {
            form = std::make_shared<ConsentForm>();
            form->service_ = this;
            form->alive_ = alive_;
            form->id_ = nextId_++;
            ++formsLoaded_;
        }
        if (onLoaded) onLoaded(form, error);
    });
}

void ConsentService::show(std::function<void(std::optional<FormError>)> onDismissed) {
    std::optional<FormError> error = takeFailure(ConsentStep::Show);
    if (!error && showing_) error = FormError{3, "A form is already showing."};
    if (error) {
        executor_.post([error, onDismissed = std::move(onDismissed)] {
            if (onDismissed) onDismissed(error);
        });
        return;
    }
    ++formsShown_;
    formOpenedAt_ = now_;
    showing_ = std::move(onDismissed);
    // A non-empty showing_ is also the mark that a form is up, so a missing handler is replaced by
    // one that does nothing.
    if (!showing_) showing_ = [](std::optional<FormError>) {};
}

void ConsentService::close() {
    auto done = std::move(showing_);
    // A moved-from std::function has an unspecified state, so it is cleared explicitly; otherwise
    // formShowing() could stay true.
    showing_ = nullptr;
    executor_.post([done = std::move(done)] { done(std::nullopt); });
}

bool ConsentService::answer(bool consent) {
    if (!showing_) return false;
    consentGiven_ = consent;
    status_ = ConsentStatus::Obtained;
    close();
    return true;
}

bool ConsentService::dismiss() {
    if (!showing_) return false;
    close();
    return true;
}

void ConsentService::Reset() {
    status_ = ConsentStatus::Unknown;
    consentGiven_ = false;
    // Makes the form unavailable until another update succeeds. Queued answers and a form already
    // on screen are left alone.
    updated_ = false;
}

void ConsentService::frameBegin(World& world) {
    now_ = world.time().unscaledTime;
    std::vector<std::function<void()>> due;
    std::erase_if(queued_, [&](auto& q) {
        // The small tolerance keeps floating-point rounding from delaying an answer by a frame.
        if (q.first > now_ + 1e-9) return false;
        due.push_back(std::move(q.second));
        return true;
    });
    // The service answers from a thread of its own, through the executor.
    for (auto& work : due) {
        MainThreadExecutor* executor = &executor_;
        // Joining at once means every post is made before the next one starts, so answers keep
        // their request order.
        std::jthread([executor, work = std::move(work)]() mutable {
            executor->post(std::move(work));
        }).join();
    }
    if (showing_ && autoDismiss_ && now_ - formOpenedAt_ >= kHeadlessFormSeconds) dismiss();
}

}  // namespace rr
