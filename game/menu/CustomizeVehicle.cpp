// The vehicle modifications: six families of options (body paint, window
// tint, rims, spoiler colour, camber, suspension) previewed on the display
// car, bought for 500 coins and stored per car. All six work alike; the
// family table below says what differs, and each bound operation is one line
// into the shared steps.
//
// Beyond the plain flow: option buttons past the car's number of options are
// hidden when a tab opens (so none keeps another car's binding), every
// option index is range-checked before it is previewed, stored or bought, a
// car not owned cannot be customised, and buying an option already owned
// charges nothing.

#include <string>

#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "game/menu/MainMenuManager.h"
#include "game/menu/vehicledata.h"
#include "game/startup/SavedGame.h"
#include "game/startup/StoreKeys.h"

namespace rr {

namespace {

using keys::ModFamily;

// Taken from keys::kTotalPoints for one option, at the same price in all six families.
constexpr int kOptionPrice = 500;

// What openTab() draws on an option button's face; None leaves the face image untouched.
enum class Swatch { Paint, Tint, Rim, Spoiler, None };

// The fixed facts about a family. Its buttons, current option and buy control belong to the
// manager object and are reached through MainMenuManager::Family.
struct FamilyInfo {
    ModFamily key;
    const char* name;  // for log lines
    const char* purchased;
    const char* change;  // the preview operation the option buttons are bound to
    Swatch swatch;
};

// Uses the enum value itself as the row index, so the rows must stay in the numeric order of
// ModFamily. The key column is not compared, so a misplaced row would silently give another
// family's texts and operation.
const FamilyInfo& info(ModFamily f) {
    static const FamilyInfo table[] = {
        {ModFamily::BodyColor, "paint", "Body Paint Purchased", "ChangeBodyTexture", Swatch::Paint},
        {ModFamily::WindowColor, "window tint", "Window Color Purchased", "ChangeWindowsTintColor",
         Swatch::Tint},
        {ModFamily::RimColor, "rim", "Rim Purchased", "ChangeWheelTexture", Swatch::Rim},
        {ModFamily::SpoilerColor, "spoiler", "Spolier Purchased", "ChangeSpoilerColor",
         Swatch::Spoiler},
        {ModFamily::CamberSetting, "camber", "Camber Purchased", "ChangeVehicleCamber",
         Swatch::None},
        {ModFamily::SuspensionSetting, "suspension", "Suspension Purchased",
         "ChangeVehicleSuspension", Swatch::None},
    };
    return table[static_cast<int>(f)];
}

// How many options a car offers in a family, 0 without a car. optionExists() and openTab() both
// take their limits from here, so a new family needs its case in this switch.
size_t optionCount(const vehicledata* d, ModFamily f) {
    if (!d) return 0;
    switch (f) {
        case ModFamily::BodyColor:
            return d->bodyTexture.size();
        case ModFamily::WindowColor:
            return d->windowTintColor.size();
        case ModFamily::RimColor:
            return d->rimTexture.size();
        case ModFamily::SpoilerColor:
            // Without a spoiler material there is nothing to colour, so five listed colours still
            // count as 0 options.
            return d->spoilerMaterial.empty() ? 0 : d->spoilerColor.size();
        case ModFamily::CamberSetting:
            return d->camber.size();
        case ModFamily::SuspensionSetting:
            return d->suspension.size();
    }
    return 0;
}

// Puts option m on the display car. The index is not checked here; preview() does that before it
// calls.
void apply(vehicledata& d, ModFamily f, int m) {
    switch (f) {
        case ModFamily::BodyColor:
            return d.setBodyTexture(m);
        case ModFamily::WindowColor:
            return d.setWindowTintColor(m);
        case ModFamily::RimColor:
            return d.setRimTexture(m);
        case ModFamily::SpoilerColor:
            return d.setSpoilerColor(m);
        case ModFamily::CamberSetting:
            return d.setCamberSettings(m);
        case ModFamily::SuspensionSetting:
            return d.setSuspensionSettings(m);
    }
}

// Draws option m on a button's face. It indexes the car's lists directly, so m must be below
// optionCount(); openTab() makes sure of that.
void showSwatch(Image& img, const vehicledata& d, ModFamily f, size_t m) {
    switch (info(f).swatch) {
        case Swatch::Paint:
            // An option without a button texture keeps the sprite the image already has and is
            // shown by its colour alone.
            if (!d.bodyTexture[m].btnTexture.empty()) img.setSprite(d.bodyTexture[m].btnTexture);
            img.color = d.bodyTexture[m].btnColor;
            break;
        case Swatch::Tint: {
            // Taken as a copy, so the alpha change below does not reach the car's own tint.
            Color c = d.windowTintColor[m];
            c.a = 1.0f;  // the swatch shows the tint's colour fully opaque
            img.color = c;
            break;
        }
        case Swatch::Rim:
            img.setSprite(d.rimTexture[m].btnTexture);
            break;
        case Swatch::Spoiler:
            img.color = d.spoilerColor[m];
            break;
        case Swatch::None:
            break;
    }
}

// A null object is skipped, so callers can pass a reference's get() without testing it first.
void setActive(SceneObject* o, bool on) {
    if (o) o->setActive(on);
}

}  // namespace

// ---- the shared steps ----

struct MainMenuManager::Family {
    ModFamily key;
    // These three point at members of the manager, so a Family is valid only while that manager
    // lives. Each step builds its own and does not keep it.
    std::vector<Ref<Button>>* buttons;
    int32_t* current;
    Ref<SceneObject>* buyBtn;
};

// Maps a family to the manager's own members. A write through current therefore changes the field
// itself, such as currentBodyColor.
MainMenuManager::Family MainMenuManager::family(ModFamily f) {
    switch (f) {
        case ModFamily::BodyColor:
            return {f, &paintBtns, &currentBodyColor, &paintBuyBtn};
        case ModFamily::WindowColor:
            return {f, &windowBtns, &currentWindowColor, &windowBuyBtn};
        case ModFamily::RimColor:
            return {f, &rimBtns, &currentRimTexture, &rimBuyBtn};
        case ModFamily::SpoilerColor:
            return {f, &spoilerBtns, &currentSpoilerColor, &spoilerBuyBtn};
        case ModFamily::CamberSetting:
            return {f, &camberBtns, &currentCamberSetting, &camberBuyBtn};
        // Suspension leaves the switch and is returned below it, so the function returns a value
        // on every path.
        case ModFamily::SuspensionSetting:
            break;
    }
    return {ModFamily::SuspensionSetting, &suspensionBtns, &currentSuspensionSetting,
            &suspensionBuyBtn};
}

// With 4 options, 0 to 3 pass while -1 and 4 fail. When data is empty the count is 0 and every
// index fails.
bool MainMenuManager::optionExists(ModFamily f, int m) const {
    return m >= 0 && static_cast<size_t>(m) < optionCount(data.get(), f);
}

// Ownership is stored per car, family and option, and only a stored 1 counts. The index is not
// range-checked here, so callers that need a real option also ask optionExists().
bool MainMenuManager::optionOwned(ModFamily f, int m) const {
    return store().getInt(keys::vehicleModOwned(currentVehicle, f, m)) == 1;
}

// The option saved for the current car, or 0 when the car lacks it, for example 7 saved with 5
// options. The saved value is left as it is. Option 0 may be missing too, so callers first make
// sure the family has options.
int MainMenuManager::storedOption(ModFamily f) const {
    const int stored = store().getInt(keys::vehicleMod(currentVehicle, f));
    if (optionExists(f, stored)) return stored;
    logWarning("MainMenuManager: car {} has no {} option {}; showing option 0", currentVehicle,
               info(f).name, stored);
    return 0;
}

// Prepares a family's tab for the car in data: each button gets its face, handler and lock marker,
// and the stored option gets the frame. With data empty the count is 0 and every button is hidden.
// The car's look and the current option do not change here.
void MainMenuManager::openTab(ModFamily f) {
    Family fam = family(f);
    setActive(fam.buyBtn->get(), false);
    vehicledata* d = data.get();
    const size_t count = optionCount(d, f);
    // Options past the last button cannot be reached: with 8 options and 6 buttons, 6 and 7 have
    // none. The tab still opens with the rest.
    if (d && fam.buttons->size() < count)
        logWarning("MainMenuManager: the {} tab has {} buttons for car {}'s {} options",
                   info(f).name, fam.buttons->size(), currentVehicle, count);
    for (size_t m = 0; m < fam.buttons->size(); ++m) {
        Button* b = (*fam.buttons)[m].get();
        if (!b) continue;
        // A button the displayed car has no option for is hidden, so no tap
        // reaches an option the car lacks through another car's binding.
        b->object().setActive(m < count);
        // Past this line d is not null and m is a valid option, because a count above m needs a
        // car. showSwatch() relies on both.
        if (m >= count) continue;
        // A button's children are found by position: 0 is the face, 1 the lock marker and 2 the
        // highlight frame. A missing child is passed over, but reordering them would switch the
        // wrong object.
        if (SceneObject* face = b->object().child(0))
            if (Image* img = face->getComponent<Image>()) showSwatch(*img, *d, f, m);
        // A tab can be opened many times, so earlier bindings are removed before the new one is
        // added.
        b->clearHandlers();
        // Binds by name, with m as the argument: a tap on paint button 3 runs
        // ChangeBodyTexture(3). The name must match one registered in describeCustomize().
        b->addHandler(*this, info(f).change, static_cast<int32_t>(m));
        lockMarker(f, static_cast<int>(m));
    }
    // Skipped for an empty family, where storedOption() would return a 0 that does not exist.
    if (count > 0) highlight(f, storedOption(f));
}

// Shows the lock while the option is not owned and hides it once it is. The range is checked here
// because the bound lock operations pass their argument straight through.
void MainMenuManager::lockMarker(ModFamily f, int m) {
    Family fam = family(f);
    if (m < 0 || static_cast<size_t>(m) >= fam.buttons->size()) return;
    Button* b = (*fam.buttons)[static_cast<size_t>(m)].get();
    if (SceneObject* lock = b ? b->object().child(1) : nullptr) lock->setActive(!optionOwned(f, m));
}

// Frames button h and clears the frame on the others. An h that matches no button in use, such as
// -1, leaves them all unframed.
void MainMenuManager::highlight(ModFamily f, int h) {
    Family fam = family(f);
    // The two lists can differ in length, so the shorter one sets the limit: 8 options and 6
    // buttons give 6.
    const size_t count = std::min(optionCount(data.get(), f), fam.buttons->size());
    for (size_t i = 0; i < count; ++i) {
        Button* b = (*fam.buttons)[i].get();
        if (SceneObject* frame = b ? b->object().child(2) : nullptr)
            frame->setActive(static_cast<int>(i) == h);
    }
}

// What a tap on an option button leads to: the car shows option m, and the choice, the frame and
// the buy control follow it. A missing car or option returns before anything changes.
void MainMenuManager::preview(ModFamily f, int m) {
    vehicledata* d = data.get();
    if (!d || !optionExists(f, m)) {
        logWarning("MainMenuManager: car {} has no {} option {}; nothing previewed", currentVehicle,
                   info(f).name, m);
        return;
    }
    apply(*d, f, m);
    choose(f, m);
    highlight(f, m);
    buyControl(f, m);
}

// Makes m the current option but stores it only when owned, so an unpaid preview is not saved.
// With 2 stored, previewing an unowned 4 makes 4 current and leaves 2 in the store, where
// resetFamily() finds it.
void MainMenuManager::choose(ModFamily f, int m) {
    if (!optionExists(f, m)) return;
    if (optionOwned(f, m)) {
        // An owned option is saved by the tap itself; no further confirmation is needed.
        store().setInt(keys::vehicleMod(currentVehicle, f), m);
        if (f == ModFamily::CamberSetting) logInfo("Open and Applied");
    }
    *family(f).current = m;
}

// Shows the buy control only for an existing option that is not owned. In every other case it
// hides it, so going from a locked option to an owned one takes the control away.
void MainMenuManager::buyControl(ModFamily f, int m) {
    setActive(family(f).buyBtn->get(), optionExists(f, m) && !optionOwned(f, m));
}

// Undoes an unpaid preview by previewing the stored option again, which also brings the current
// option, frame and buy control back in line. A family without options is left alone.
void MainMenuManager::resetFamily(ModFamily f) {
    if (optionCount(data.get(), f) == 0) return;
    preview(f, storedOption(f));
}

// Buys the family's current option, normally the one last previewed. An owned option is just
// stored as the choice, too few coins ends in a message, and otherwise ownership, choice and the
// new total are all written.
void MainMenuManager::buyOption(ModFamily f) {
    Family fam = family(f);
    const int m = *fam.current;
    // The current option is held per family, not per car, so it may not fit the car on display: 6
    // is refused on a car with 4 options.
    if (!data.get() || !optionExists(f, m)) {
        logWarning("MainMenuManager: car {} has no {} option {}; nothing bought", currentVehicle,
                   info(f).name, m);
        return;
    }
    Store& s = store();
    if (optionOwned(f, m)) {  // nothing to pay for
        s.setInt(keys::vehicleMod(currentVehicle, f), m);
        setActive(fam.buyBtn->get(), false);
        return;
    }
    // Comes before notify() in both outcomes below; the owned case above returns without a
    // message.
    SetNotifyPanel();
    // Exactly 500 is enough: 499 is refused, while 500 buys and leaves 0.
    if (s.getInt(keys::kTotalPoints) < kOptionPrice) {
        notify(kInsufficientCoinsText);
        return;
    }
    notify(info(f).purchased);
    s.setInt(keys::vehicleModOwned(currentVehicle, f, m), 1);
    // The purchase is also fitted: the option becomes the car's stored choice without another tap.
    s.setInt(keys::vehicleMod(currentVehicle, f), m);
    s.setInt(keys::kTotalPoints, s.getInt(keys::kTotalPoints) - kOptionPrice);
    UpdateTotalPoints();
    setActive(fam.buyBtn->get(), false);
    // Must follow the ownership write above, since lockMarker() reads the store to decide whether
    // the lock goes.
    lockMarker(f, m);
}

// ---- opening ----

void MainMenuManager::CustomizeVehicle() {
    // Run this before opening a tab, because it sets data, from which the shared steps take their
    // options. An index outside vehicles gives a null car and ends in the same error as a car
    // without vehicledata.
    SceneObject* car = currentVehicle >= 0 && static_cast<size_t>(currentVehicle) < vehicles.size()
                           ? vehicles[static_cast<size_t>(currentVehicle)].get()
                           : nullptr;
    vehicledata* d = car ? car->getComponent<vehicledata>() : nullptr;
    if (!d) {
        logError("MainMenuManager: display car {} has no vehicledata; nothing to customise",
                 currentVehicle);
        // Emptying data makes optionCount() 0 for every family, so the previous car's options
        // cannot be shown, previewed or bought under this car's index.
        data = Ref<vehicledata>();
        return;
    }
    if (store().getInt(keys::vehicleOwned(currentVehicle)) != 1) {
        logWarning("MainMenuManager: car {} is not owned; it cannot be customised", currentVehicle);
        data = Ref<vehicledata>();
        return;
    }
    data = Ref<vehicledata>(d);
    // The same condition as in optionCount(): a car without spoiler material has no spoiler
    // colours to offer, so the button is hidden.
    setActive(spoilerBtn.get(), !d->spoilerMaterial.empty());
    // Option 0 of each family comes free with an owned car. Marking it at each opening also means
    // that the fallback in storedOption() lands on an option that needs no payment.
    for (ModFamily f : keys::kModFamilies)
        store().setInt(keys::vehicleModOwned(currentVehicle, f, 0), 1);
    // Every buy control starts hidden: a tab shows one only after a preview.
    for (ModFamily f : keys::kModFamilies) setActive(family(f).buyBtn->get(), false);
}

// ---- the bound operations, family by family ----

void MainMenuManager::SetVehiclePaint() {
    // Each family repeats the same eight operations in this order: open the tab, lock marker,
    // frame, preview, choose, buy control, reset, buy.
    openTab(ModFamily::BodyColor);
}
void MainMenuManager::CheckBodyPaintLockBtns(int m) {
    lockMarker(ModFamily::BodyColor, m);
}
void MainMenuManager::SetBodyPaintHighlighter(int h) {
    highlight(ModFamily::BodyColor, h);
}
// Option buttons reach this by name, so a rename must also be made in the family table and in
// describeCustomize().
void MainMenuManager::ChangeBodyTexture(int m) {
    preview(ModFamily::BodyColor, m);
}
// Records the choice without changing the car's look, unlike ChangeBodyTexture().
void MainMenuManager::SetBodyTexture(int m) {
    choose(ModFamily::BodyColor, m);
}
void MainMenuManager::SetPaintBuyBtn(int m) {
    buyControl(ModFamily::BodyColor, m);
}
void MainMenuManager::ResetBodySettings() {
    resetFamily(ModFamily::BodyColor);
}
// Takes no index: it buys whatever currentBodyColor holds.
void MainMenuManager::BuyBodyPaintCoins() {
    buyOption(ModFamily::BodyColor);
}

// Opens the tab. SetWindowColor(int) below differs by one letter and records a choice instead.
void MainMenuManager::SetWindowsColor() {
    openTab(ModFamily::WindowColor);
}
void MainMenuManager::CheckWindowLockBtns(int m) {
    lockMarker(ModFamily::WindowColor, m);
}
void MainMenuManager::SetWindowHighlighter(int h) {
    highlight(ModFamily::WindowColor, h);
}
void MainMenuManager::ChangeWindowsTintColor(int m) {
    preview(ModFamily::WindowColor, m);
}
void MainMenuManager::SetWindowColor(int m) {
    choose(ModFamily::WindowColor, m);
}
void MainMenuManager::SetWindowBuyBtn(int m) {
    buyControl(ModFamily::WindowColor, m);
}
// Goes back to the stored tint, so a tint that was tried but not bought leaves the car.
void MainMenuManager::ResetWindowSettings() {
    resetFamily(ModFamily::WindowColor);
}
void MainMenuManager::BuyWindow() {
    buyOption(ModFamily::WindowColor);
}

// The overload without an argument opens the rim tab; the one with an int records a choice.
void MainMenuManager::SetWheelTexture() {
    openTab(ModFamily::RimColor);
}
void MainMenuManager::CheckWheelLockBtns(int m) {
    lockMarker(ModFamily::RimColor, m);
}
void MainMenuManager::SetWheelHighlighter(int h) {
    highlight(ModFamily::RimColor, h);
}
void MainMenuManager::ChangeWheelTexture(int m) {
    preview(ModFamily::RimColor, m);
}
// Only records the option; the rim on the car changes through ChangeWheelTexture().
void MainMenuManager::SetWheelTexture(int m) {
    choose(ModFamily::RimColor, m);
}
void MainMenuManager::SetWheelBuyBtn(int m) {
    buyControl(ModFamily::RimColor, m);
}
void MainMenuManager::ResetWheelSettings() {
    resetFamily(ModFamily::RimColor);
}
void MainMenuManager::BuyRim() {
    buyOption(ModFamily::RimColor);
}

// For a car without spoiler material the count is 0, so openTab() hides all the buttons of this
// tab.
void MainMenuManager::SetSpoilerColor() {
    openTab(ModFamily::SpoilerColor);
}
// This spelling is also the registered name, so a change here has to be made in
// describeCustomize() and in whatever is bound to it.
void MainMenuManager::CheckSpolierLockBtns(int m) {
    lockMarker(ModFamily::SpoilerColor, m);
}
void MainMenuManager::SetSpolierHighlighter(int h) {
    highlight(ModFamily::SpoilerColor, h);
}
void MainMenuManager::ChangeSpoilerColor(int m) {
    preview(ModFamily::SpoilerColor, m);
}
void MainMenuManager::SetSpoilerColor(int m) {
    choose(ModFamily::SpoilerColor, m);
}
void MainMenuManager::SetSpolierBuyBtn(int m) {
    buyControl(ModFamily::SpoilerColor, m);
}
void MainMenuManager::ResetSpolierSettings() {
    resetFamily(ModFamily::SpoilerColor);
}
void MainMenuManager::BuySpolier() {
    buyOption(ModFamily::SpoilerColor);
}

// Camber has no swatch, so openTab() leaves the button faces as they are and sets only handler,
// lock and frame.
void MainMenuManager::SetVehicleCamber() {
    openTab(ModFamily::CamberSetting);
}
void MainMenuManager::CheckCamberLockBtns(int m) {
    lockMarker(ModFamily::CamberSetting, m);
}
void MainMenuManager::SetCamberHighlighter(int h) {
    highlight(ModFamily::CamberSetting, h);
}
void MainMenuManager::ChangeVehicleCamber(int m) {
    preview(ModFamily::CamberSetting, m);
}
// For this family choose() also writes a log line when the option is owned.
void MainMenuManager::SetCambersettings(int m) {
    choose(ModFamily::CamberSetting, m);
}
void MainMenuManager::SetCamberBuyBtn(int m) {
    buyControl(ModFamily::CamberSetting, m);
}
void MainMenuManager::ResetCamberSettings() {
    resetFamily(ModFamily::CamberSetting);
}
void MainMenuManager::BuyCamber() {
    buyOption(ModFamily::CamberSetting);
}

// As with camber, the button faces are not redrawn.
void MainMenuManager::SetVehicleSuspension() {
    openTab(ModFamily::SuspensionSetting);
}
void MainMenuManager::CheckSuspensionLockBtns(int m) {
    lockMarker(ModFamily::SuspensionSetting, m);
}
void MainMenuManager::SetSuspensionHighlighter(int h) {
    highlight(ModFamily::SuspensionSetting, h);
}
void MainMenuManager::ChangeVehicleSuspension(int m) {
    preview(ModFamily::SuspensionSetting, m);
}
void MainMenuManager::SetSuspensionSettings(int m) {
    choose(ModFamily::SuspensionSetting, m);
}
void MainMenuManager::SetSuspensionBuyBtn(int m) {
    buyControl(ModFamily::SuspensionSetting, m);
}
void MainMenuManager::ResetSuspensionSettings() {
    resetFamily(ModFamily::SuspensionSetting);
}
// Buys the option in currentSuspensionSetting, which the last valid preview or choice set.
void MainMenuManager::BuySuspension() {
    buyOption(ModFamily::SuspensionSetting);
}

// Registers the customising fields and operations under text names. Since openTab() binds by such
// names, a mismatch with the family table would not show up when compiling.
void MainMenuManager::describeCustomize(TypeBuilder<MainMenuManager>& t) {
    using M = MainMenuManager;
    // The button lists, current options and buy controls listed here are the members family()
    // points at, so a new family needs entries in both places.
    t.field("data", &M::data)
        .field("spoilerBtn", &M::spoilerBtn)
        .field("paintBtns", &M::paintBtns)
        .field("windowBtns", &M::windowBtns)
        .field("rimBtns", &M::rimBtns)
        .field("spoilerBtns", &M::spoilerBtns)
        .field("camberBtns", &M::camberBtns)
        .field("suspensionBtns", &M::suspensionBtns)
        .field("currentBodyColor", &M::currentBodyColor)
        .field("currentWindowColor", &M::currentWindowColor)
        .field("currentRimTexture", &M::currentRimTexture)
        .field("currentSpoilerColor", &M::currentSpoilerColor)
        .field("currentCamberSetting", &M::currentCamberSetting)
        .field("currentSuspensionSetting", &M::currentSuspensionSetting)
        .field("paintBuyBtn", &M::paintBuyBtn)
        .field("windowBuyBtn", &M::windowBuyBtn)
        .field("rimBuyBtn", &M::rimBuyBtn)
        .field("spoilerBuyBtn", &M::spoilerBuyBtn)
        .field("camberBuyBtn", &M::camberBuyBtn)
        .field("suspensionBuyBtn", &M::suspensionBuyBtn);
    t.op("CustomizeVehicle", &M::CustomizeVehicle);
    // Two names serve two operations each: no argument opens the tab, an
    // option argument stores the choice.
    t.op("SetVehiclePaint", &M::SetVehiclePaint)
        .op("CheckBodyPaintLockBtns", &M::CheckBodyPaintLockBtns)
        .op("SetBodyPaintHighlighter", &M::SetBodyPaintHighlighter)
        .op("ChangeBodyTexture", &M::ChangeBodyTexture)
        .op("SetBodyTexture", &M::SetBodyTexture)
        .op("SetPaintBuyBtn", &M::SetPaintBuyBtn)
        .op("ResetBodySettings", &M::ResetBodySettings)
        .op("BuyBodyPaintCoins", &M::BuyBodyPaintCoins)
        .op("SetWindowsColor", &M::SetWindowsColor)
        .op("CheckWindowLockBtns", &M::CheckWindowLockBtns)
        .op("SetWindowHighlighter", &M::SetWindowHighlighter)
        .op("ChangeWindowsTintColor", &M::ChangeWindowsTintColor)
        .op("SetWindowColor", &M::SetWindowColor)
        .op("SetWindowBuyBtn", &M::SetWindowBuyBtn)
        .op("ResetWindowSettings", &M::ResetWindowSettings)
        .op("BuyWindow", &M::BuyWindow)
        .op("SetWheelTexture", static_cast<void (M::*)()>(&M::SetWheelTexture))
        .op("CheckWheelLockBtns", &M::CheckWheelLockBtns)
        .op("SetWheelHighlighter", &M::SetWheelHighlighter)
        .op("ChangeWheelTexture", &M::ChangeWheelTexture)
        .op("SetWheelBuyBtn", &M::SetWheelBuyBtn)
        .op("ResetWheelSettings", &M::ResetWheelSettings)
        .op("BuyRim", &M::BuyRim)
        .op("SetSpoilerColor", static_cast<void (M::*)()>(&M::SetSpoilerColor))
        .op("CheckSpolierLockBtns", &M::CheckSpolierLockBtns)
        .op("SetSpolierHighlighter", &M::SetSpolierHighlighter)
        .op("ChangeSpoilerColor", &M::ChangeSpoilerColor)
        .op("SetSpolierBuyBtn", &M::SetSpolierBuyBtn)
        .op("ResetSpolierSettings", &M::ResetSpolierSettings)
        .op("BuySpolier", &M::BuySpolier)
        .op("SetVehicleCamber", &M::SetVehicleCamber)
        .op("CheckCamberLockBtns", &M::CheckCamberLockBtns)
        .op("SetCamberHighlighter", &M::SetCamberHighlighter)
        .op("ChangeVehicleCamber", &M::ChangeVehicleCamber)
        .op("SetCambersettings", &M::SetCambersettings)
        .op("SetCamberBuyBtn", &M::SetCamberBuyBtn)
        .op("ResetCamberSettings", &M::ResetCamberSettings)
        .op("BuyCamber", &M::BuyCamber)
        .op("SetVehicleSuspension", &M::SetVehicleSuspension)
        .op("CheckSuspensionLockBtns", &M::CheckSuspensionLockBtns)
        .op("SetSuspensionHighlighter", &M::SetSuspensionHighlighter)
        .op("ChangeVehicleSuspension", &M::ChangeVehicleSuspension)
        .op("SetSuspensionSettings", &M::SetSuspensionSettings)
        .op("SetSuspensionBuyBtn", &M::SetSuspensionBuyBtn)
        .op("ResetSuspensionSettings", &M::ResetSuspensionSettings)
        .op("BuySuspension", &M::BuySuspension);
}

}  // namespace rr
