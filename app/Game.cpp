#include "app/Game.h"

#include <ostream>

#include "app/ScriptRunner.h"
#include "app/steps/AdSteps.h"
#include "app/steps/AutopilotSteps.h"
#include "app/steps/DeviceSteps.h"
#include "app/steps/DriveSteps.h"
#include "app/steps/JudgeSteps.h"
#include "app/steps/KeySteps.h"
#include "app/steps/ReplaySteps.h"
#include "app/steps/ScreenshotSteps.h"
#include "app/steps/UiSteps.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Assets.h"
#include "engine/render/gl/GlContext.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/services/GameServices.h"
#include "engine/services/OutsideServices.h"
#include "engine/ui/UiSystem.h"
#include "game/GameTypes.h"
#include "game/startup/GraphicsSteps.h"
#include "game/replay/GhostCar.h"
#include "game/replay/RunKeeper.h"
#include "game/replay/RunRecorder.h"
#include "game/startup/StoreKeys.h"

namespace rr {

std::filesystem::path analyticsLogPath(const GameOptions& options) {
    const std::filesystem::path store = options.store.empty() ? defaultStorePath() : options.store;
    return store.parent_path() / "analytics.jsonl";
}

int printFunnel(const GameOptions& options, std::ostream& out, std::ostream& err) {
    const std::filesystem::path file = analyticsLogPath(options);
    const AnalyticsLog::Read read = AnalyticsLog::read(file);
    if (read.names.empty() && read.unreadable == 0) {
        err << "roadrules: no analytics events in " << file.string() << "\n";
        return 1;
    }
    out << "analytics funnel from " << file.string() << " (" << read.names.size() << " events)\n"
        << funnelTable(funnelOf(read.names));
    if (read.unreadable > 0) err << "roadrules: " << read.unreadable << " lines were not events\n";
    return 0;
}

void registerAllTypes() {
    registerContentTypes(TypeRegistry::global());
}

void registerAllSteps() {
    static const bool once = [] {
        ScriptSteps& steps = ScriptSteps::global();
        registerUiSteps(steps);
        registerDeviceSteps(steps);
        registerDriveSteps(steps);
        registerScreenshotSteps(steps);
        registerJudgeSteps(steps);
        registerAutopilotSteps(steps);
        registerKeySteps(steps);
        registerAdSteps(steps);
        registerReplaySteps(steps);
        return true;
    }();
    (void)once;
}

Game::Game(const GameOptions& options, const std::filesystem::path& executable)
    : options_(options) {
    registerAllTypes();
    registerAllSteps();
    content_ =
        std::make_unique<ContentLibrary>(ContentLibrary::locate(options.content, executable));
    // The profile before the store, so a mistyped profile stops the run
    // before anything touches the saved game.
    const DeviceProfile profile = deviceProfileFor(options);
    const std::filesystem::path storePath =
        options.store.empty() ? defaultStorePath() : options.store;
    // Logs it when an unreadable file was kept aside.
    store_ = Store::open(storePath,
                         options.readOnlyStore ? StoreAccess::ReadOnly : StoreAccess::ReadWrite);
    // Only a windowed run on a desktop hands addresses to a browser.
    const UrlLaunch launch =
        !options.headless && Device::desktopHasDisplay() ? UrlLaunch::Desktop : UrlLaunch::Record;
    device_ = std::make_unique<Device>(profile, launch);
    profileNamesQuality_ = profile.qualityLevel.has_value();
    logInfo("device '{}': {} x {} screen, {} MB, network {}, quality level {}", profile.name,
            profile.screen.width, profile.screen.height, profile.memoryMb,
            networkName(profile.network), device_->quality().qualityLevel());
    assets_ = std::make_unique<Assets>(content_->root());
    audio_ = std::make_unique<AudioSystem>();
    world_ = std::make_unique<World>();
    world_->setSceneSource(content_.get());
    world_->provide<Store>(store_.get());
    world_->provide<ContentLibrary>(content_.get());
    world_->provide<Device>(device_.get());
    world_->provide<Assets>(assets_.get());
    world_->addSystem(audio_.get());

    physics_ = std::make_unique<PhysicsWorld>(*world_);  // adds itself as system and service
    // Mesh colliders take their triangles from the same meshes the renderer draws.
    physics_->setMeshLoader([assets = assets_.get()](const std::string& path, CollisionMesh& out) {
        try {
            const MeshData& mesh = assets->mesh(MeshHandle{path});
            out.vertices = mesh.positions;
            out.indices = mesh.indices;
            return true;
        } catch (const ContentError& e) {
            logWarning("mesh collider: {}", e.what());
            return false;
        }
    });

    ui_ = std::make_unique<UiSystem>(*world_);
    world_->addSystem(ui_.get());
    world_->provide<UiSystem>(ui_.get());
    // The UI lays itself out for what the game draws at.
    ui_->setScreenSize(device_->screen().width(), device_->screen().height());
    screenFeed_ = device_->screen().onResize(
        [ui = ui_.get()](const Screen& s) { ui->setScreenSize(s.width(), s.height()); });

    ServicesConfig services;
    services.region = profile.consentRegion;
    services_ = std::make_unique<GameServices>(world_->executor(), services);
    world_->provide<GameServices>(services_.get());
    outside_ =
        std::make_unique<OutsideServices>(*world_, *device_, *services_, analyticsLogPath(options),
                                          options.headless || !options.script.empty());
    // A replay plays a kept run; it keeps none of its own. A read-only saved
    // game's runs would land beside a game this copy only looks at.
    if (options.replay.empty() && !options.readOnlyStore) {
        runKeeper_ = std::make_unique<RunKeeper>(RunKeeper::folderFor(storePath));
        recorder_ = std::make_unique<RunRecorder>(*world_, *store_, runKeeper_.get());
        ghost_ = std::make_unique<GhostCar>(*world_, *store_, *runKeeper_);
    }
}

DeviceProfile Game::deviceProfileFor(const GameOptions& options) {
    DeviceProfile profile = options.deviceProfile    ? *options.deviceProfile
                            : options.device.empty() ? DeviceProfile{}
                                                     : DeviceProfile::load(options.device);
    profile = applyOverrides(std::move(profile), options.deviceFlags);
    profile.validate();
    return profile;
}

Game::~Game() {
    // The renderer leaves the world while its context is still current.
    if (renderer_) world_->removeSystem(renderer_.get());
    renderer_.reset();
    gl_.reset();
    // The service threads stop first (they post to the world's executor), then
    // the objects go, before the systems, the store and the content they use.
    outside_.reset();
    services_.reset();
    screenFeed_.cancel();
    world_->unloadAll();  // objects go while every system they talk to is still there
    ghost_.reset();
    recorder_.reset();
    runKeeper_.reset();  // what it still has to write goes to disk first
    physics_.reset();
    world_.reset();
    ui_.reset();
}

// The engine forgets its quality level between runs; the saved game keeps the
// player's graphics step, so the level follows it from the start. A device
// profile that names a level stands (tests and device checks ask for one).
void Game::applyStoredQuality() {
    if (profileNamesQuality_) return;
    const int level = engineLevelOfStep(store_->getInt(keys::kGraphicQuality));
    if (level < 0) return;  // not chosen yet (or not a step): the splash decides
    device_->quality().setQualityLevel(level);
}

void Game::start() {
    applyStoredQuality();
    std::string first = options_.scene.empty() ? content_->nameOf(0) : options_.scene;
    if (first.empty())
        throw ContentError(content_->root().string() + "/build.json lists no scenes");
    world_->loadSceneNow(first);
}

GlRenderer& Game::startRendering(bool window) {
    if (renderer_) return *renderer_;
    GlContextOptions o;
    o.visible = window;
    o.vsync = window;
    o.width = device_->screen().width();
    o.height = device_->screen().height();
    o.fitToDisplay = window;
    gl_ = std::make_unique<GlContext>(o);
    renderer_ = std::make_unique<GlRenderer>();
    world_->addSystem(renderer_.get());
    if (window) feedDrawableSize();
    return *renderer_;
}

void Game::feedDrawableSize() {
    if (!gl_) return;
    const glm::ivec2 size = gl_->drawableSize();
    const ScreenSize now = device_->screen().displayResolution();
    if (size.x <= 0 || size.y <= 0 || (now.width == size.x && now.height == size.y)) return;
    try {
        device_->screen().setDisplayResolution(ScreenSize{size.x, size.y});
    } catch (const std::invalid_argument& e) {
        logWarning("the window is {} x {} but the device cannot be: {}", size.x, size.y, e.what());
    }
}

void Game::runFrames(int count) {
    world_->frames(count, kHeadlessStep);
    store_->flush();
}

}  // namespace rr
