#pragma once

#include <string>
#include <vector>

#include "engine/core/AssetKinds.h"
#include "engine/core/SceneObject.h"
#include "game/ads/AdLevelHost.h"

namespace rr {

class AdsControllerScript;
class AudioSource;
class Button;
class CarController;
class CompletePanelScript;
class Dashboard;
class Device;
class FailPanelScript;
class FollowCamera;
class Image;
class LevelDataScript;
class LevelScript;
class PausePanelScript;
class PlayerScript;
class SpecialObjects;
class Store;
class Text;
class WarningPanelScript;

// The controller of the driving scene "GameScene": sets up the chosen level
// and car, owns the driving screen (gauge, panels, sounds, controls), judges
// the traffic rules, runs the introductions with the level's script, pause
// and resume, the respawn countdown, completion and the ways out of a level.
// One per load of the scene; every level exit loads a scene afresh.
//
// The implementation is split by concern: GameplayManager.cpp (set-up, sound,
// frame, pause, exits), GameplayManagerRules.cpp (the rule judge),
// GameplayManagerControls.cpp (driver controls and signalling),
// GameplayManagerTutorial.cpp (introductions) and
// GameplayManagerCompletion.cpp (finish, rating, unlocks).
class GameplayManager : public Component, public AdLevelHost {
public:
    // One rule of the rule table, indexed by rule number (0 to 21).
    struct trafficRules {
        static constexpr const char* kRecordName = "trafficRules";
        std::string name;
        int32_t signNo = 0;  // informative only: the table is indexed by position
        SpriteHandle Sign;
        float requiredSpeed = 0.0f;  // km/h, rules 0, 1 and 10
        int32_t score = 0;
        int32_t penalty = 0;

        static void describe(TypeBuilder<trafficRules>& t) {
            t.field("name", &trafficRules::name)
                .field("signNo", &trafficRules::signNo)
                .field("Sign", &trafficRules::Sign)
                .field("requiredSpeed", &trafficRules::requiredSpeed)
                .field("score", &trafficRules::score)
                .field("penalty", &trafficRules::penalty);
        }
    };

    static constexpr int kRuleCount = 22;
    static constexpr float kRuleResultSeconds = 2.5f;

    std::vector<Ref<SceneObject>> shutDownPanelsAtStart;
    std::vector<Ref<LevelDataScript>> mode1Levels;
    std::vector<Ref<SceneObject>> Vehicles;
    int32_t currentLevel = 0;
    int32_t currentVehicleno = 0;
    Ref<SceneObject> currentVehicle;
    Ref<Text> lvlNoTxt;
    int32_t gameCurrentScore = 0;
    Ref<FollowCamera> camscript;
    Ref<CompletePanelScript> missionCompleteScript;
    Ref<FailPanelScript> missionFail;
    Ref<SceneObject> loadingPanel;
    Ref<SceneObject> testTutorialPanel;
    Ref<SceneObject> msgPanel;
    Ref<SceneObject> busCycleTutPanel;
    Ref<SceneObject> controllerPanel;
    Ref<Button> SkipTutBtn;
    Ref<Button> skipBusCycleLvlTutBtn;
    Ref<SceneObject> handBreakBtn;
    Ref<LevelScript> ls;
    bool learning = false;
    Ref<SpecialObjects> sc;
    std::vector<SpriteHandle> loadingScreens;
    Ref<PlayerScript> player;
    std::vector<trafficRules> TrafficRules;
    bool followPanelActive = false;
    Ref<SceneObject> ruleFollowPanel;
    Ref<SceneObject> WarningPanel;
    Ref<Image> signShowImage;
    Ref<Image> checkImage;
    Ref<Image> crossImage;
    bool RulesFollowed = false;
    Ref<Text> ruleEvaluationText;
    Ref<AudioSource> ruleFollowSound;
    Ref<AudioSource> ruleNotFollowSound;
    Ref<WarningPanelScript> wps;
    Ref<SceneObject> speedometer;
    Ref<SceneObject> kmhSpeed;
    Color blue = Color::white();
    Color red = Color::white();
    Ref<Dashboard> speed;
    Ref<SceneObject> respawningPanel;
    std::vector<Ref<SceneObject>> repawningCount;
    bool skipTutBool = false;
    bool missionCompleted = false;
    Ref<Text> levelPoints;
    Ref<SceneObject> rateUsPanel;
    Ref<PausePanelScript> pauseScript;
    std::vector<Ref<AudioSource>> UIBtnSounds;
    Ref<AudioSource> hornSound;
    Ref<AudioSource> forwardGearSound;
    Ref<AudioSource> reverseGearSound;
    Ref<AudioSource> levelCompleteSound;
    Ref<AudioSource> startEngineSound;
    Ref<AudioSource> reverseSound;
    bool hornPressed = false;
    Ref<SceneObject> hornBtn;
    Ref<Button> leftIndicatorBtn;
    Ref<Button> rightIndicatorBtn;
    Ref<SceneObject> hazardIndicatorBtn;
    SpriteHandle indicatorBlueSprite;
    SpriteHandle indicatorOrangeSprite;
    SpriteHandle hazardRedSprite;
    SpriteHandle hazardOrangeSprite;
    bool leftIn = false;
    bool rightIn = false;
    bool hazard = false;
    Ref<Image> leftTurnHighlighter;
    Ref<Image> rightTurnHighlighter;
    Ref<Image> steeringWheel;
    SpriteHandle blueHighlighter;
    SpriteHandle redHighlighter;
    Ref<Image> acceleratorBtn;
    Ref<Image> breakBtn;
    SpriteHandle acceleratorBtnPressed;
    SpriteHandle acceleratorBtnUnpressed;
    SpriteHandle breakBtnPressed;
    SpriteHandle breakBtnUnpressed;
    bool gearBool = true;
    Ref<SceneObject> gameCam;
    Ref<SceneObject> gearUpBtn;
    Ref<SceneObject> gearDownBtn;
    Ref<SceneObject> seatBelt;
    bool seatBeltBool = false;
    SpriteHandle seatBeltRed;
    SpriteHandle seatBeltBlue;
    Ref<SceneObject> signalPanel;
    Ref<SceneObject> notifyPanel;
    Ref<AdsControllerScript> ads;

    // ---- level set-up, sound, frame, pause, respawn, exits (GameplayManager.cpp) ----
    void start() override;  // the scene's start-up sequence
    void update() override;
    void AtAwake();
    void SetLoadingScreen();
    void SoundSetting(int a);
    void MusicVolume();
    void setEnviornment();
    void SetCamFar();
    void startlevel();
    void Pause();
    void Resume();
    // The three-step respawn countdown; whoever runs it starts it as a sequence.
    Sequence Respawn();
    // Starts Respawn() on this controller (the bindable form).
    void StartRespawn();
    void closeRespawningPanel();
    void Next(int a);
    void Restart();
    void GoToMainMenu();
    void LoadLevel();
    void SetLoadingSceneSprite();

    // ---- the rule judge (GameplayManagerRules.cpp) ----
    void checkSign(int signNo, CarController* car);
    void evaluateRule(int signNo);
    void RuleTextshow(int signNo, const std::string& followed, bool status);
    void removetext();
    Sequence NoParinkingWarning(Ref<CarController> car);

    // ---- driver controls and signalling (GameplayManagerControls.cpp) ----
    void Indicators(int a);
    Sequence LeftIndicatorBlinkingControler();
    Sequence RightIndicatorBlinkingControler();
    Sequence HazardBlinkingControler();
    void hornFun();
    void HornPointerDown();
    void HornPointerUp();
    void SeatBeltFun();
    void GearSettings(int a);
    void HighlighterColor(int col);
    void LeftTurnPointer(int a);
    void RightTurnPointer(int a);
    void SteeringPointerDown();
    void SteeringPointerUp();
    void AcceleratorPointerDOWN();
    void AcceleratorPointerUP();
    void BreakPointerDOWN();
    void BreakPointerUP();
    void ControlsSettings();
    void ShowSignalUI(int a);
    void HideSignalUI();
    void SetNotifyPanel();

    // ---- introductions (GameplayManagerTutorial.cpp) ----
    void Starts();
    void SetCam4Tut();
    void ShowSkipBtn();
    void skipTutorial();
    Sequence SplineTutorialFunction();

    // ---- finish, rating, unlocks (GameplayManagerCompletion.cpp) ----
    void MissionComplete();
    void RatedUs(int a);
    void Complete();
    void SetPPOnLevelCompletion();
    void GiveHundredExtraCoins();

    // ---- what the scene's ad call site asks of it ----
    void adNext(int a) override { Next(a); }
    void adRestart() override { Restart(); }
    void adGoToMainMenu() override { GoToMainMenu(); }
    void adGiveHundredExtraCoins() override { GiveHundredExtraCoins(); }
    void adNotify(const std::string& message) override;  // GameplayManagerControls.cpp

    // Registered fields and bindable operations (defined with the other
    // driving types, which it refers to).
    static void describe(TypeBuilder<GameplayManager>& t);

private:
    Store& store() const;
    Device* device() const;
    // The rule record for a number, or null outside the table.
    const trafficRules* rule(int signNo) const;
    void showScore();
    // The spawned car's controller, else the vehicle package's player car.
    CarController* playerCar() const;
    // The picture on the indicator button's first child.
    static void setIndicatorPicture(const Ref<Button>& button, const SpriteHandle& sprite);
    void setHazardPicture(const SpriteHandle& sprite);
    void sendLevelEvent(const char* suffix);
};

}  // namespace rr
