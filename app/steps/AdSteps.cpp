/*
 * Registers the script steps that stand in for the player and the phone around the game: pausing
 * and resuming the app, acting on a full-screen ad, answering the consent form. Handlers reach the
 * services through the run's game and turn a refused action into an exception, so a script stops
 * where the expected ad or form is missing.
 */
#include "app/steps/AdSteps.h"

#include <fmt/format.h>

#include <stdexcept>
#include <string>

#include "app/ScriptRunner.h"
#include "engine/services/OutsideServices.h"

namespace rr {

namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

void adStep(ScriptRun& run, const json& step) {
    AdSdk& sdk = run.game().outside().ads();
    const std::string action = script::text(step, "action");
    const FullScreenAd* up = sdk.showing();
    const std::string what = up ? adFormatName(up->format()) : "";
    // Handled before the check for a showing ad, because it arranges a later show and needs none
    // on screen now.
    if (action == "failNextShow") {
        // Stays empty when the step gives no format, and is passed on that way.
        std::optional<AdFormat> format;
        if (step.contains("format")) {
            format = parseAdFormat(script::text(step, "format"));
            if (!format)
                fail("\"format\" must be \"interstitial\", \"rewarded\" or \"appOpen\", not " +
                     step["format"].dump());
        }
        sdk.failNextShow(format);
        return;
    }
    // The registered keys allow "format" for every action, so the handler itself must reject it
    // here.
    if (step.contains("format")) fail("\"format\" goes only with \"failNextShow\"");
    // Comes before the action is recognised: a misspelt action with no ad up gets this message,
    // not the list of valid ones.
    if (!up) fail(fmt::format("no full-screen ad is showing to {}", action));
    if (action == "close") {
        sdk.closeNow();
    } else if (action == "tapClose") {
        if (!sdk.tapClose())
            fail(fmt::format("the {} ad shows no close control yet ({:.1f} s of {:.1f} s)", what,
                             sdk.showingSeconds(), adTimingOf(up->format()).closeAfter));
    } else if (action == "watch") {
        sdk.watchToEnd();
    } else if (action == "click") {
        sdk.click();
    } else {
        fail(
            "\"action\" must be \"close\", \"tapClose\", \"watch\", \"click\" or \"failNextShow\", "
            "not \"" +
            action + "\"");
    }
}

void consentStep(ScriptRun& run, const json& step) {
    ConsentService& consent = run.game().outside().consent();
    const std::string answer = script::text(step, "answer");
    bool ok = false;
    if (answer == "consent")
        ok = consent.answer(true);
    else if (answer == "doNotConsent")
        ok = consent.answer(false);
    else if (answer == "dismiss")
        ok = consent.dismiss();
    else
        fail("\"answer\" must be \"consent\", \"doNotConsent\" or \"dismiss\", not \"" + answer +
             "\"");
    if (!ok) fail("no consent form is showing");
}

}  // namespace

void registerAdSteps(ScriptSteps& steps) {
    // Same lifecycle calls the window makes when it loses or regains focus.
    steps.add("appPause",
              {{}, [](ScriptRun& run, const json&) { run.game().outside().lifecycle().pause(); }});
    steps.add("appResume",
              {{}, [](ScriptRun& run, const json&) { run.game().outside().lifecycle().resume(); }});
    steps.add("ad", {{"action", "format"}, adStep});
    steps.add("consent", {{"answer"}, consentStep});
}

}  // namespace rr
