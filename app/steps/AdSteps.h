#pragma once

// Script steps for the app's pause and resume and the simulated ad and
// consent services (docs/ads.md): appPause, appResume, ad, consent. The
// report's "ads" key lists what was requested and shown (adsReportJson).

namespace rr {

class ScriptSteps;

void registerAdSteps(ScriptSteps& steps);

}  // namespace rr
