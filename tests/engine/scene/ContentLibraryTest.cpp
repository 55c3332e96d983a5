// What the content library holds on to: the parsed files a build reads go
// when the build is done, files asked for outside a build stay, and a load
// after that reads its files again.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/World.h"
#include "engine/scene/ContentLibrary.h"

namespace rr {
namespace {

namespace fs = std::filesystem;

class ContentLibraryTest : public ::testing::Test {
protected:
    // Yard: two cones (a prefab) and a post. Broken: a prefab that is not there.
    void SetUp() override {
        root_ = fs::path(::testing::TempDir()) / ("rr_library_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        write("build.json", R"({"scenes": ["Yard", "Broken"]})");
        write("scenes/Yard.scene.json", R"({"objects": [
            {"prefab": "Cone", "name": "Cone 1", "position": [1, 0, 0]},
            {"prefab": "Cone", "name": "Cone 2", "position": [2, 0, 0]},
            {"name": "Post"}]})");
        write("scenes/Broken.scene.json", R"({"objects": [{"prefab": "Missing"}]})");
        writeCone("Tip");
    }
    void TearDown() override { fs::remove_all(root_); }

    void write(const std::string& relative, const std::string& text) {
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative) << text;
    }
    void writeCone(const std::string& top) {
        write("prefabs/Cone.prefab.json",
              R"({"objects": [{"name": "Cone", "children": [{"name": ")" + top + R"("}]}]})");
    }

    fs::path root_;
};

TEST_F(ContentLibraryTest, ABuildsFilesGoWhenItIsDoneAndTheNextLoadReadsThemAgain) {
    ContentLibrary library(root_, "");
    const size_t atStart = library.documentsHeld();  // the build list
    World world;
    world.setSceneSource(&library);

    world.loadSceneNow("Yard");
    ASSERT_NE(world.find("Cone 2/Tip"), nullptr);
    EXPECT_NE(world.find("Post"), nullptr);
    EXPECT_EQ(library.documentsHeld(), atStart);

    // A reload builds from the files as they are now.
    writeCone("Top");
    world.loadSceneNow("Yard");
    EXPECT_EQ(world.find("Cone 1/Tip"), nullptr);
    EXPECT_NE(world.find("Cone 1/Top"), nullptr);
    EXPECT_NE(world.find("Cone 2/Top"), nullptr);
    EXPECT_EQ(library.documentsHeld(), atStart);

    // A build that fails lets its files go too, and names what was missing.
    try {
        world.loadSceneNow("Broken");
        ADD_FAILURE() << "the broken scene built";
    } catch (const ContentError& e) {
        EXPECT_NE(std::string(e.what()).find("Missing"), std::string::npos) << e.what();
    }
    EXPECT_EQ(library.documentsHeld(), atStart);
}

TEST_F(ContentLibraryTest, AFileAskedForOutsideABuildIsKeptThroughBuilds) {
    ContentLibrary library(root_, "");
    World world;
    world.setSceneSource(&library);
    const nlohmann::json& cone = library.prefabDocument("Cone");
    const size_t held = library.documentsHeld();

    world.loadSceneNow("Yard");
    world.loadSceneNow("Yard");
    EXPECT_EQ(library.documentsHeld(), held);
    EXPECT_EQ(&library.prefabDocument("Cone"), &cone);
    EXPECT_EQ(cone["objects"][0]["name"], "Cone");
    // A prefab's template is built once per world whatever the files do.
    SceneObject& templ = library.prefab(world, "Cone");
    EXPECT_EQ(&library.prefab(world, "Cone"), &templ);
    EXPECT_EQ(library.documentsHeld(), held);
}

}  // namespace
}  // namespace rr
