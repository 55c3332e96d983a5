/*
 * Drives the consent flow as a chain of service callbacks: update the consent information, load a
 * form if one is available, show it if consent is required, then load again after it closes. An
 * error at any step is logged and ends the chain there. Each callback reaches the component
 * through a Ref and does nothing if that Ref has become empty.
 */
#include "game/ads/ConsentFormManager.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/services/ConsentService.h"

namespace rr {

ConsentService* ConsentFormManager::service() const {
    return world().service<ConsentService>();
}

void ConsentFormManager::ConsentCall() {
    ConsentService* s = service();
    if (!s) {
        logInfo("consent: no consent service in this world");
        return;
    }
    ConsentRequestParameters params;
    params.tagForUnderAgeOfConsent = false;
    Ref<ConsentFormManager> self(this);
    s->Update(params, [self](std::optional<FormError> error) {
        if (ConsentFormManager* m = self.get()) m->OnConsentInfoUpdated(std::move(error));
    });
}

void ConsentFormManager::OnConsentInfoUpdated(std::optional<FormError> error) {
    if (error) {
        logError("{}", toString(*error));
        return;
    }
    ConsentService* s = service();
    if (s && s->IsConsentFormAvailable()) LoadConsentForm();
}

void ConsentFormManager::LoadConsentForm() {
    ConsentService* s = service();
    if (!s) return;
    Ref<ConsentFormManager> self(this);
    s->LoadForm([self](std::shared_ptr<ConsentForm> form, std::optional<FormError> error) {
        if (ConsentFormManager* m = self.get())
            m->OnLoadConsentForm(std::move(form), std::move(error));
    });
}

void ConsentFormManager::OnLoadConsentForm(std::shared_ptr<ConsentForm> consentForm,
                                           std::optional<FormError> error) {
    if (error) {
        logError("{}", toString(*error));
        return;
    }
    // The loaded form is kept even when the status does not call for showing it.
    _consentForm = std::move(consentForm);
    ConsentService* s = service();
    if (!s || s->consentStatus() != ConsentStatus::Required || !_consentForm) return;
    // Once a run: a player who closed the form unanswered is not asked again
    // until the next start.
    if (formShownThisRun) return;
    // Set before Show, so a form that fails to show also uses up this run's one showing.
    formShownThisRun = true;
    Ref<ConsentFormManager> self(this);
    _consentForm->Show([self](std::optional<FormError> e) {
        if (ConsentFormManager* m = self.get()) m->OnShowForm(std::move(e));
    });
}

void ConsentFormManager::OnShowForm(std::optional<FormError> error) {
    if (error) {
        logError("{}", toString(*error));
        return;
    }
    // Replaces the used form with a fresh one. formShownThisRun stops this reload from showing it
    // again, even if the status is still Required.
    LoadConsentForm();
}

void ConsentFormManager::ResetConsentCaller() {
    if (ConsentService* s = service()) s->Reset();
}

}  // namespace rr
