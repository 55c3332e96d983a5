// The Assets service: handles resolved to files under the content folder,
// header reading, validation, caching, and the errors content authors see.

#include "engine/render/Assets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include <cmath>

#include "tests/engine/render/AssetTestSupport.h"

namespace rr::test {
namespace {

using testing::AllOf;
using testing::HasSubstr;

// Tests write small files into a temporary content folder, ask an Assets service rooted there for
// handles, and compare the returned records or error text with what was written. Each file has to
// be in place before the lookup that reads it, except where its absence is the point. Tables of
// cases share one service, so their handles must differ. Error cases go through a helper that
// turns an AssetError into its message, to be matched by substrings. One test leaves the temporary
// folder for the repository's demo content, and the last one reaches the service through a World.
class AssetsTest : public ::testing::Test {
protected:
    TempContent content;
    // Must stay below the content member: members are built in declaration order, and the service
    // takes its root from the folder object.
    Assets assets{content.root()};

    // The message of the AssetError that `fn` throws ("" when it throws none).
    template <class Fn>
    static std::string errorOf(Fn&& fn) {
        // Only AssetError is turned into text. Any other exception escapes and fails the test, and
        // a call that throws nothing yields "", which cannot match the non-empty fragments the
        // callers look for.
        try {
            fn();
        } catch (const AssetError& e) {
            return e.what();
        }
        return "";
    }
};

// ---- images ----

TEST_F(AssetsTest, ImageSizesComeFromPngHeadersAndSvgRootElements) {
    // The handle leaves out both the "sprites/" folder and the extension, so each row also checks
    // how a handle becomes a path.
    struct Case {
        const char* file;
        std::string bytes;
        const char* handle;
        int width, height;
        ImageFormat format;
    };
    // In px.svg a "px" suffix and a single-quoted value must both be read. In box.svg the third
    // and fourth viewBox numbers are the size, with a comma accepted as separator, and the '>'
    // that closes the inner ENTITY must not be taken for the end of the DOCTYPE.
    const Case cases[] = {
        {"sprites/ui/tick.png", TempContent::png(37, 21), "ui/tick", 37, 21, ImageFormat::Png},
        {"sprites/ui/px.svg",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="64px" height='32'/>)", "ui/px", 64, 32,
         ImageFormat::Svg},
        // A prolog before the root, and a size from the viewBox alone.
        {"sprites/ui/box.svg",
         "<?xml version=\"1.0\"?>\n<!-- art -->\n<!DOCTYPE svg [ <!ENTITY x \"y\"> ]>\n"
         "<svg viewBox=\"0,0 120 80\"><rect/></svg>",
         "ui/box", 120, 80, ImageFormat::Svg},
        // Units we cannot turn into pixels fall back to the viewBox; fractions round up.
        {"sprites/ui/mm.svg", R"(<svg width="50mm" height="100%" viewBox="0 0 10.2 20">)", "ui/mm",
         11, 20, ImageFormat::Svg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        // The path comes back from the write and is compared with the record's file below, so the
        // service must report the same full path.
        const std::filesystem::path file = content.write(c.file, c.bytes);
        const ImageInfo& info = assets.sprite({c.handle});
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.file, file);
    }
}

TEST_F(AssetsTest, PngWinsOverItsSvgSourceUnlessTheHandleNamesTheExtension) {
    content.write("sprites/ui/star.svg", R"(<svg width="10" height="10"/>)");
    content.write("sprites/ui/star.png", TempContent::png(40, 40));
    // The two files have different sizes, so the width tells which one answered: 40 is the PNG, 10
    // the SVG.
    EXPECT_EQ(assets.texture({"ui/star"}).width, 40);
    EXPECT_EQ(assets.texture({"ui/star.svg"}).width, 10);
    EXPECT_EQ(assets.texture({"ui/star.png"}).format, ImageFormat::Png);
}

TEST_F(AssetsTest, MissingSpriteNamesTheHandleAndBothFilesLookedFor) {
    // Nothing has been written yet, so the search fails for both extensions, and the message has
    // to carry each full path.
    const std::string message = errorOf([&] { assets.sprite({"ui/gone"}); });
    EXPECT_THAT(message, AllOf(HasSubstr("sprite 'ui/gone'"),
                               HasSubstr((content.root() / "sprites/ui/gone.png").string()),
                               HasSubstr((content.root() / "sprites/ui/gone.svg").string())));
    // It is not remembered as missing: once the file is there it loads.
    content.write("sprites/ui/gone.png", TempContent::png(2, 3));
    EXPECT_EQ(assets.sprite({"ui/gone"}).height, 3);
}

// ---- malformed files ----

TEST_F(AssetsTest, MalformedFilesAreErrorsNamingHandleFileAndWhatIsWrong) {
    struct Case {
        const char* file;
        std::string bytes;
        // A function for each row, because the rows go through five different loaders and only the
        // raised error is of interest.
        std::function<void(Assets&)> load;
        const char* named;  // kind and handle as the message names them
        const char* why;
    };
    // The numbers behind some rows: a PNG holds its width in bytes 16 to 19 and its height in
    // bytes 20 to 23, so keeping 20 bytes loses the height. A WAV's RIFF header (12 bytes) and
    // plain fmt chunk (24) make 36, so the cut falls just before the data chunk. Three vertices
    // allow indices 0 to 2. Five position numbers are not whole triples. A submesh of 6 from index
    // 0 needs 6 indices and has 3.
    const Case cases[] = {
        {"sprites/bad/short.png", TempContent::png(4, 4).substr(0, 20),
         [](Assets& a) { a.sprite({"bad/short"}); }, "sprite 'bad/short'", "truncated"},
        {"sprites/bad/text.png", "hello", [](Assets& a) { a.sprite({"bad/text"}); },
         "sprite 'bad/text'", "not a PNG"},
        {"sprites/bad/nosize.svg", "<svg><g/></svg>", [](Assets& a) { a.texture({"bad/nosize"}); },
         "texture 'bad/nosize'", "neither a usable width nor a viewBox"},
        {"sprites/bad/html.svg", "<html></html>", [](Assets& a) { a.sprite({"bad/html"}); },
         "sprite 'bad/html'", "root element is not <svg>"},
        {"meshes/bad/json.mesh.json", "{\"positions\": [", [](Assets& a) { a.mesh({"bad/json"}); },
         "mesh 'bad/json'", "not valid JSON"},
        {"meshes/bad/index.mesh.json",
         R"({"positions": [0,0,0, 1,0,0, 0,1,0], "indices": [0, 1, 3]})",
         [](Assets& a) { a.mesh({"bad/index"}); }, "mesh 'bad/index'",
         "indices[2] = 3 is out of range (3 vertices)"},
        {"meshes/bad/negative.mesh.json",
         R"({"positions": [0,0,0, 1,0,0, 0,1,0], "indices": [0, -1, 2]})",
         [](Assets& a) { a.mesh({"bad/negative"}); }, "mesh 'bad/negative'",
         "indices[1] is -1, not a non-negative integer"},
        {"meshes/bad/ragged.mesh.json", R"({"positions": [0,0,0, 1,0], "indices": [0,0,0]})",
         [](Assets& a) { a.mesh({"bad/ragged"}); }, "mesh 'bad/ragged'", "not a multiple of 3"},
        {"meshes/bad/normals.mesh.json",
         R"({"positions": [0,0,0, 1,0,0, 0,1,0], "normals": [0,0,1], "indices": [0,1,2]})",
         [](Assets& a) { a.mesh({"bad/normals"}); }, "mesh 'bad/normals'",
         "'normals' has 1 entries for 3 positions"},
        {"meshes/bad/sub.mesh.json",
         R"({"positions": [0,0,0, 1,0,0, 0,1,0], "indices": [0,1,2],
             "submeshes": [{"firstIndex": 0, "indexCount": 6}]})",
         [](Assets& a) { a.mesh({"bad/sub"}); }, "mesh 'bad/sub'", "runs past the 3 indices"},
        {"meshes/bad/key.mesh.json", R"({"position": [0,0,0], "indices": [0,0,0]})",
         [](Assets& a) { a.mesh({"bad/key"}); }, "mesh 'bad/key'", "unknown key 'position'"},
        {"materials/bad/shader.material.json", R"({"shader": "Chrome"})",
         [](Assets& a) { a.material({"bad/shader"}); }, "material 'bad/shader'",
         "unknown shader 'Chrome'"},
        {"materials/bad/typo.material.json", R"({"properties": {"_Colour": "#FF0000"}})",
         [](Assets& a) { a.material({"bad/typo"}); }, "material 'bad/typo'",
         "property '_Colour': shader Standard has no such property"},
        {"materials/bad/kind.material.json", R"({"properties": {"_Glossiness": "#FF0000"}})",
         [](Assets& a) { a.material({"bad/kind"}); }, "material 'bad/kind'",
         "property '_Glossiness': expected a number"},
        {"materials/bad/colour.material.json", R"({"properties": {"_Color": "red"}})",
         [](Assets& a) { a.material({"bad/colour"}); }, "material 'bad/colour'",
         "property '_Color'"},
        {"materials/bad/tex.material.json", R"({"properties": {"_MainTex": "cars/none"}})",
         [](Assets& a) { a.material({"bad/tex"}); }, "material 'bad/tex'",
         "texture 'cars/none': no file"},
        {"sounds/bad/nodata.wav", TempContent::wav(8000, 1, 8, 10).substr(0, 36),
         [](Assets& a) { a.clip({"bad/nodata"}); }, "clip 'bad/nodata'", "no data chunk"},
        {"sounds/bad/riff.wav", "RIFX....WAVE", [](Assets& a) { a.clip({"bad/riff"}); },
         "clip 'bad/riff'", "not a RIFF/WAVE file"},
        {"sounds/bad/notogg.ogg", "ID3 tag, not a stream",
         [](Assets& a) { a.clip({"bad/notogg"}); }, "clip 'bad/notogg'", "not an Ogg file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path file = content.write(c.file, c.bytes);
        const std::string message = errorOf([&] { c.load(assets); });
        // All three parts must be in one message: which asset was asked for, which file it came
        // from, and what is wrong there. For the missing texture the file is still the material's,
        // since that is the one to edit.
        EXPECT_THAT(message, AllOf(HasSubstr(c.named), HasSubstr(file.string()), HasSubstr(c.why)));
    }
}

TEST_F(AssetsTest, HandlesThatLeaveTheContentFolderAreRefusedBeforeAnyFileIsRead) {
    // Real files outside the content folder, where each handle would lead.
    std::ofstream(content.outside() / "secret.png", std::ios::binary) << TempContent::png(1, 1);
    // A second file type gives the clip loader something real to find, so a handle that got
    // through would load instead of failing as missing.
    std::ofstream(content.outside() / "secret.wav", std::ios::binary)
        << TempContent::wav(8000, 1, 8, 8);
    // Each of the five loaders is tried with each of the five handles, 25 combinations, so no
    // asset kind can skip the check.
    const std::function<void(Assets&, const std::string&)> loaders[] = {
        [](Assets& a, const std::string& h) { a.sprite({h}); },
        [](Assets& a, const std::string& h) { a.texture({h}); },
        [](Assets& a, const std::string& h) { a.mesh({h}); },
        [](Assets& a, const std::string& h) { a.material({h}); },
        [](Assets& a, const std::string& h) { a.clip({h}); },
    };
    // An absolute handle needs its own case: joining an absolute path onto a folder with
    // std::filesystem discards the folder.
    const std::string absolute = (content.outside() / "secret").string();
    // In "ui/../../../secret" the first ".." only cancels "ui"; the other two climb out of the
    // kind's folder and then the content folder. The backslash form has to be refused also on
    // systems where a backslash is an ordinary file name character.
    for (const std::string& handle :
         {std::string("../../secret"), std::string("ui/../../../secret"), absolute,
          std::string("ui\\..\\..\\secret"), std::string("../../secret.png")}) {
        for (const auto& load : loaders) {
            SCOPED_TRACE(handle);
            // No mesh or material file was written outside, yet those loaders must give the same
            // refusal. A "no file" message here would mean that the path was looked up before it
            // was checked.
            EXPECT_THAT(errorOf([&] { load(assets, handle); }),
                        AllOf(HasSubstr("'" + handle + "'"), HasSubstr("refused"),
                              HasSubstr("leaves the content folder")));
        }
    }
    // A ".." that stays inside a name is just a name.
    content.write("sprites/ui/a..b.png", TempContent::png(5, 5));
    EXPECT_EQ(assets.sprite({"ui/a..b"}).width, 5);
}

// ---- meshes ----

TEST_F(AssetsTest, PrimitivesAreClosedConsistentUnitShapes) {
    for (const std::string& name : primitiveMeshNames()) {
        SCOPED_TRACE(name);
        const MeshData& m = assets.mesh({name});
        EXPECT_TRUE(m.primitive);
        EXPECT_TRUE(m.file.empty());
        // The size checks are ASSERTs because the code below indexes by them: going on with an
        // empty submesh list or too few normals would read out of bounds.
        ASSERT_GT(m.triangleCount(), 0u);
        ASSERT_EQ(m.indices.size() % 3, 0u);
        ASSERT_EQ(m.normals.size(), m.vertexCount());
        ASSERT_EQ(m.uvs.size(), m.vertexCount());
        ASSERT_EQ(m.submeshes.size(), 1u);
        EXPECT_EQ(m.submeshes[0].indexCount, m.indices.size());
        // Has to pass before the triangle loop, which uses these indices on positions and normals
        // unchecked.
        for (uint32_t i : m.indices) ASSERT_LT(i, m.vertexCount());
        for (const glm::vec3& n : m.normals) EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f);
        // Every triangle is non-degenerate and faces the way its normals point.
        for (size_t t = 0; t < m.indices.size(); t += 3) {
            const glm::vec3 &a = m.positions[m.indices[t]], &b = m.positions[m.indices[t + 1]],
                            &c = m.positions[m.indices[t + 2]];
            // The cross product's length is twice the triangle's area, so a collapsed triangle
            // gives about 0. Its direction follows the winding: counter-clockwise corners make it
            // point at the viewer.
            const glm::vec3 face = glm::cross(b - a, c - a);
            ASSERT_GT(glm::length(face), 1e-7f) << "triangle " << t / 3;
            const glm::vec3 normals =
                m.normals[m.indices[t]] + m.normals[m.indices[t + 1]] + m.normals[m.indices[t + 2]];
            // A positive dot product means that winding and normals agree on the outer side. The
            // three corner normals are summed because on a curved surface they differ.
            ASSERT_GT(glm::dot(face, normals), 0.0f) << "triangle " << t / 3;
        }
        // One unit across, centred: the plane is flat, everything else fills the cube.
        const glm::vec3 expectMax = name == "plane" ? glm::vec3(0.5f, 0, 0.5f) : glm::vec3(0.5f);
        // Testing the minimum against the negated maximum is what proves the shape centred. For
        // the plane's y axis both expected values are zero.
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(m.boundsMax[axis], expectMax[axis], 1e-4f);
            EXPECT_NEAR(m.boundsMin[axis], -expectMax[axis], 1e-4f);
        }
    }
    // Primitive names are case-sensitive: "box" is one, "Box" is not.
    EXPECT_FALSE(isPrimitiveMesh("Box"));
}

TEST_F(AssetsTest, CookedMeshLoadsWithSubmeshesAndBoundsAndIsLoadedOnce) {
    // A quad of four corners drawn from both sides. The first six indices are its front, and the
    // last six use the same corners with reversed winding as a second submesh, 12 indices or 4
    // triangles in all. The third normal has length 2 on purpose, so that normalising shows.
    content.write("meshes/props/sign.mesh.json", R"({
        "positions": [-1,0,0, 1,0,0, 1,2,0, -1,2,0],
        "normals":   [0,0,1, 0,0,1, 0,0,2, 0,0,1],
        "uvs":       [0,0, 1,0, 1,1, 0,1],
        "indices":   [0,1,2, 0,2,3, 0,2,1, 0,3,2],
        "submeshes": [{"firstIndex": 0, "indexCount": 6}, {"firstIndex": 6, "indexCount": 6}]})");
    const MeshData& m = assets.mesh({"props/sign"});
    EXPECT_FALSE(m.primitive);
    EXPECT_EQ(m.handle, "props/sign");
    EXPECT_EQ(m.vertexCount(), 4u);
    EXPECT_EQ(m.triangleCount(), 4u);
    ASSERT_EQ(m.submeshes.size(), 2u);
    EXPECT_EQ(m.submeshes[1].firstIndex, 6u);
    EXPECT_EQ(m.normals[2], glm::vec3(0, 0, 1));  // normalised on load
    EXPECT_EQ(m.boundsMin, glm::vec3(-1, 0, 0));
    EXPECT_EQ(m.boundsMax, glm::vec3(1, 2, 0));
    // Equal addresses, not just equal contents, show that the second lookup returned the mesh
    // already loaded.
    EXPECT_EQ(&assets.mesh({"props/sign"}), &m);
    // The long form is compared with itself, so this requires a stable object for that spelling
    // and says nothing about sharing it with the short one.
    EXPECT_EQ(&assets.mesh({"props/sign.mesh.json"}), &assets.mesh({"props/sign.mesh.json"}));
}

TEST_F(AssetsTest, UnknownMeshNameSaysWhichFileWasMissingAndWhatPrimitivesExist) {
    // A mesh handle can name a file or a primitive, so the error has to help with either mistake.
    EXPECT_THAT(errorOf([&] { assets.mesh({"props/gone"}); }),
                AllOf(HasSubstr("mesh 'props/gone'"),
                      HasSubstr((content.root() / "meshes/props/gone.mesh.json").string()),
                      HasSubstr("box, plane, cylinder")));
}

// ---- materials ----

TEST_F(AssetsTest, MaterialFileSetsItsPropertiesAndTheShaderFillsTheRest) {
    // The texture file must exist before the material is loaded, since a material naming a missing
    // texture is an error.
    content.write("sprites/cars/paint.png", TempContent::png(8, 8));
    content.write("materials/cars/body.material.json", R"({
        "shader": "Reflective",
        "properties": {
            "_Color": [1, 0, 0],
            "_MainTex": {"texture": "cars/paint", "scale": [2, 3], "offset": [0.5, 0]},
            "_Shininess": 0.25}})");
    Material& m = assets.material({"cars/body"});
    EXPECT_EQ(m.name(), "cars/body");
    EXPECT_EQ(m.shader().name, "Reflective");
    EXPECT_FALSE(m.isInstance());
    // The file gives three numbers; the missing alpha becomes 1.
    EXPECT_EQ(m.color("_Color"), (Color{1, 0, 0, 1}));
    EXPECT_EQ(m.texture("_MainTex").path, "cars/paint");
    EXPECT_EQ(m.textureScale("_MainTex"), glm::vec2(2, 3));
    EXPECT_EQ(m.textureOffset("_MainTex"), glm::vec2(0.5f, 0));
    EXPECT_FLOAT_EQ(m.getFloat("_Shininess"), 0.25f);
    EXPECT_EQ(m.color("_ReflectColor"), Color::white());  // shader default
    // One shared asset: what one user changes, the next one sees.
    m.setColor("_Color", Color::black());
    EXPECT_EQ(assets.material({"cars/body"}).color(), Color::black());
    EXPECT_EQ(assets.materialPtr({"cars/body"}).get(), &m);
    // The long handle must reach the same object, or a change made through one spelling would be
    // invisible through the other.
    EXPECT_EQ(&assets.material({"cars/body.material.json"}), &m);
}

TEST_F(AssetsTest, TheRepositoryDemoContentLoads) {
    // A second service, rooted at the repository's content folder through a macro set by the
    // build. Renaming or retuning the demo assets means changing the values below.
    Assets repo{RR_TEST_CONTENT_DIR};
    EXPECT_EQ(repo.material({"demo/paint"}).shader().name, "Reflective");
    EXPECT_TRUE(repo.material({"demo/glass"}).shader().transparent);
    EXPECT_EQ(repo.material({"demo/ground"}).color(),
              (Color{128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1}));
    EXPECT_NEAR(repo.clip({"demo/beep"}).duration, 0.25, 1e-9);
    EXPECT_NEAR(repo.clip({"demo/click"}).duration, 0.05, 1e-9);
    EXPECT_EQ(repo.mesh({"demo/signboard"}).submeshes.size(), 2u);
}

// ---- sound clips ----

std::string oggPage(uint64_t granule, uint32_t serial, const std::string& packet) {
    // Builds one Ogg page: 26 bytes of fixed header, a segment count of 1, one segment length,
    // then the packet.
    std::string p = "OggS";
    p.push_back('\0');  // version
    p.push_back('\0');  // header type
    // Ogg stores numbers lowest byte first: 44100 is 0xAC44 and goes out as 44, AC and six zero
    // bytes.
    for (int i = 0; i < 8; ++i) p.push_back(char((granule >> (8 * i)) & 0xff));
    for (int i = 0; i < 4; ++i) p.push_back(char((serial >> (8 * i)) & 0xff));
    // The checksum stays zero, so these pages suit only a reader that does not verify it.
    p += std::string(8, '\0');  // sequence number, CRC
    p.push_back(char(1));
    // One length byte describes the whole packet, so it must be shorter than 255 bytes: 255 would
    // mean that the packet continues in another segment. The longest one used here has 30.
    p.push_back(char(packet.size()));
    return p + packet;
}

// Builds the 30-byte identification packet that opens a Vorbis stream. Only channels and rate
// carry real values; the version, bit rates, block sizes and framing byte stay zero.
std::string vorbisId(uint32_t rate, uint8_t channels) {
    std::string s = "\x01vorbis";
    // Zero bytes are added by count because a string literal appended as a C string would stop at
    // its first zero.
    s += std::string(4, '\0');
    s.push_back(char(channels));
    for (int i = 0; i < 4; ++i) s.push_back(char((rate >> (8 * i)) & 0xff));
    s += std::string(14, '\0');
    return s;
}

TEST_F(AssetsTest, ClipLengthsComeFromWavAndOggHeaders) {
    struct Case {
        const char* file;
        std::string bytes;
        double duration;
        int rate, channels;
    };
    // Lengths are frames divided by rate: 11025 / 22050 = 0.5, the channel count playing no part.
    // In d.ogg the last position of stream 7 counts, 88200 / 44100 = 2.0, and the page of stream 8
    // must be ignored although it comes later and is larger. A length of -1 stands for unknown.
    const Case cases[] = {
        {"sounds/a.wav", TempContent::wav(22050, 2, 16, 11025), 0.5, 22050, 2},
        // Chunks before the data (an odd-sized one is padded) are skipped.
        {"sounds/b.wav", TempContent::wav(8000, 1, 8, 2000, {{"LIST", "abc"}, {"fact", "1234"}}),
         0.25, 8000, 1},
        // A streamed file that claims more data than it holds: count what is there.
        {"sounds/c.wav", TempContent::wav(8000, 1, 16, 800, {}, 0xFFFFFFF0), 0.1, 8000, 1},
        {"sounds/d.ogg",
         oggPage(0, 7, vorbisId(44100, 2)) + oggPage(44100, 7, "x") + oggPage(88200, 7, "y") +
             oggPage(999999, 8, "z"),
         2.0, 44100, 2},
        // Ogg with a codec we do not read: accepted, length unknown.
        {"sounds/e.ogg", oggPage(0, 1, "\x80theora") + oggPage(5000, 1, "q"), -1.0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        content.write(c.file, c.bytes);
        // The handle is the bare file name, "a" for "sounds/a.wav", so the rows need different
        // names even when their extensions differ.
        std::string handle = std::filesystem::path(c.file).stem().string();
        const AudioClipInfo& clip = assets.clip({handle});
        EXPECT_NEAR(clip.duration, c.duration, 1e-9);
        EXPECT_EQ(clip.lengthKnown(), c.duration >= 0);
        EXPECT_EQ(clip.sampleRate, c.rate);
        EXPECT_EQ(clip.channels, c.channels);
    }
}

TEST_F(AssetsTest, EmptyHandleAndMissingServiceAreClearErrors) {
    // The message has no quoted handle, unlike the other errors, as there is nothing to quote.
    EXPECT_THAT(errorOf([&] { assets.clip({""}); }), HasSubstr("clip: the handle is empty"));
    World world;
    EXPECT_THAT(errorOf([&] { Assets::of(world); }), HasSubstr("no Assets service"));
    // The world is given a pointer, and the check below expects the very same object back, so the
    // service has to outlive its use through the world.
    world.provide<Assets>(&assets);
    EXPECT_EQ(&Assets::of(world), &assets);
}

}  // namespace
}  // namespace rr::test
