#pragma once

#include <memory>
#include <optional>

#include "engine/core/Component.h"

namespace rr {

class ConsentForm;
class ConsentService;
struct FormError;

// Asks the ad SDK's consent service for the consent form, once a run, from
// the splash screen, and shows it while the player's consent is required.
// The service keeps the answer; the game stores nothing of it. It sits on the
// ad manager's persistent object so the flow goes on after the splash.
class ConsentFormManager : public Component {
public:
    std::shared_ptr<ConsentForm> _consentForm;

    // The form has been shown in this run: a status still required after the
    // player closed it does not bring it back again and again.
    static inline bool formShownThisRun = false;

    virtual void ConsentCall();
    void OnConsentInfoUpdated(std::optional<FormError> error);
    void LoadConsentForm();
    void OnLoadConsentForm(std::shared_ptr<ConsentForm> consentForm,
                           std::optional<FormError> error);
    void OnShowForm(std::optional<FormError> error);
    void ResetConsentCaller();

    static void describe(TypeBuilder<ConsentFormManager>& t) {
        t.op("ConsentCall", &ConsentFormManager::ConsentCall)
            .op("LoadConsentForm", &ConsentFormManager::LoadConsentForm)
            .op("ResetConsentCaller", &ConsentFormManager::ResetConsentCaller);
    }

private:
    ConsentService* service() const;
};

}  // namespace rr
