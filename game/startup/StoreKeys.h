#pragma once

// Every key the game keeps in the saved-game store, in one place. Other code
// names keys through these, never as retyped strings.
//
// Values are 32-bit integers; a key never written reads 0. Composite keys join
// a word, a decimal number (no sign, no leading zeros) and further words:
// car 3's body paint is "vehicle3bodycolor", ownership of paint option 2 of
// car 3 is "vehicle3bodycolor2", ownership of car 12 is "vehicle12".

#include <array>
#include <string>
#include <string_view>

namespace rr::keys {

inline constexpr std::string_view kTotalPoints = "TotalPoints";      // coin balance
inline constexpr std::string_view kLoadingScreen = "LoadingScreen";  // next loading picture
inline constexpr std::string_view kAutoGear = "AutoGear";  // 0 semi-automatic gears shown, 1 off
inline constexpr std::string_view kMode2 = "Mode2";        // parking mode open
inline constexpr std::string_view kMode3 = "Mode3";        // steering mode open
inline constexpr std::string_view kDrivingLockLevels =
    "DrivingLockLevels";  // highest unlocked, from 1
inline constexpr std::string_view kParkingLockLevels = "ParkingLockLevels";
inline constexpr std::string_view kSteeringLockLevels = "SteeringLockLevels";
inline constexpr std::string_view kSoundSetting = "SoundSetting";        // 1 effects on
inline constexpr std::string_view kMusicSetting = "MusicSetting";        // 1 music on
inline constexpr std::string_view kControlSettings = "ControlSettings";  // 1 buttons, 2 wheel
inline constexpr std::string_view kHandLayout = "HandLayout";  // 0 pedals on the right, 1 left
inline constexpr std::string_view kMMRewardPP = "MMRewardPP";  // menu's pending reward kind
inline constexpr std::string_view kDMRewardPP = "DMRewardPP";
inline constexpr std::string_view kPMRewardPP = "PMRewardPP";
inline constexpr std::string_view kRateUs = "RateUs";              // 1 the rate prompt was accepted
inline constexpr std::string_view kMission4Rate = "Mission4Rate";  // levels towards the next prompt
inline constexpr std::string_view kMode = "Mode";  // 0 none, 1 driving, 2 parking, 3 steering
inline constexpr std::string_view kCurrentLevel = "CurrentLevel";  // driving level, from 1
inline constexpr std::string_view kCurrentParkingLevel = "CurrentParkingLevel";
inline constexpr std::string_view kCurrentSteeringLevel = "CurrentSteeringLevel";
inline constexpr std::string_view kCurrentVehicle = "currentvehicle";  // car index in use
inline constexpr std::string_view kGarageCamPos = "GarageCamPos";      // garage camera target 0..7
inline constexpr std::string_view kGraphicQuality =
    "GraphicQuality";                                            // graphics step 1..5, 0 not chosen
inline constexpr std::string_view kNpa = "npa";                  // 1 non-personalised ads
inline constexpr std::string_view kRewardWatch = "RewardWatch";  // last rewarded-ad result 0..3
inline constexpr std::string_view kCashDB = "CashDB";
inline constexpr std::string_view kAdScreenShow = "AdScreenShow";
// Read and never written by the game: something outside may store them.
inline constexpr std::string_view kPServicesDB = "PServicesDB";
inline constexpr std::string_view kLowerDvc = "LowerDvc";
inline constexpr std::string_view kQuality = "quality";

// The per-car modification families.
enum class ModFamily {
    BodyColor,
    WindowColor,
    RimColor,
    SpoilerColor,
    CamberSetting,
    SuspensionSetting
};
inline constexpr std::array<ModFamily, 6> kModFamilies = {
    ModFamily::BodyColor,    ModFamily::WindowColor,   ModFamily::RimColor,
    ModFamily::SpoilerColor, ModFamily::CamberSetting, ModFamily::SuspensionSetting};
std::string_view familyWord(ModFamily family);  // "bodycolor", ...

// "vehicle" + n: 1 = car n is owned.
std::string vehicleOwned(int car);
// "vehicle" + n + F: the option of family F applied to car n.
std::string vehicleMod(int car, ModFamily family);
// "vehicle" + n + F + m: 1 = option m of family F is owned for car n.
std::string vehicleModOwned(int car, ModFamily family, int option);

// The first-run writes, in order; each is written only when the key is
// absent, except "Mission4Rate", which is reset at every start.
struct FirstRunValue {
    std::string_view key;
    int value;
    bool always;
};
inline constexpr std::array<FirstRunValue, 17> kFirstRun = {{
    {kTotalPoints, 500, false},
    {kLoadingScreen, 0, false},
    {kAutoGear, 0, false},
    {"vehicle0", 1, false},
    {kMode2, 0, false},
    {kMode3, 0, false},
    {kDrivingLockLevels, 1, false},
    {kParkingLockLevels, 1, false},
    {kSteeringLockLevels, 1, false},
    {kSoundSetting, 1, false},
    {kMusicSetting, 1, false},
    {kControlSettings, 1, false},
    {kMMRewardPP, 0, false},
    {kDMRewardPP, 0, false},
    {kPMRewardPP, 0, false},
    {kRateUs, 0, false},
    {kMission4Rate, 0, true},
}};

}  // namespace rr::keys
