// Reading JSON from outside: depth and number limits with positions, files
// that are not regular files, and short printable excerpts in messages.

#include "engine/core/JsonRead.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

namespace rr {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

// Feeds bad and borderline input to the JSON reader and checks which part of the message names the
// fault. The two builders here make text of a chosen depth for the parser tests, arrays in this
// one and objects in the next. The file tests work in a temporary folder of their own and go
// through readTextFile and readJsonFile, where the caller sets the size limit.
std::string nested(int depth) {
    return std::string(static_cast<size_t>(depth), '[') +
           std::string(static_cast<size_t>(depth), ']');
}

// A depth of 2 gives {"a": {"a": 1}}: the innermost value is a number, so the text is valid apart
// from its depth.
std::string deepObjects(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "{\"a\": ";
    return text + "1" + std::string(static_cast<size_t>(depth), '}');
}

TEST(JsonRead, BadTextIsRefusedWithWhereAndWhy) {
    const struct {
        const char* name;
        std::string text;
        // Pieces that must all appear in the message. Columns count from 1 and point at the start
        // of the offending token: in {"mass": 1e999} the number begins at column 10, and of
        // 100,000 brackets the 101st is the first one too deep.
        std::vector<std::string> says;
    } cases[] = {
        {"a number past double", "{\"mass\": 1e999}", {"line 1, column 10", "number out of range"}},
        {"a negative one", "[1,\n -1e400]", {"line 2, column 2", "number out of range"}},
        {"100,000 brackets", std::string(100000, '['), {"line 1, column 101", "deeper than 100"}},
        {"deep objects", deepObjects(5000), {"deeper than 100"}},
        {"a trailing comma", "{\"a\": 1,}", {"line 1, column 9", "expected string literal"}},
        {"bytes that are not UTF-8", "{\"k\": \"\xff\xfe\"}", {"ill-formed UTF-8", "\\xff"}},
        {"text after the value", "[1] x", {"line 1"}},
        {"nothing", "", {"line 1, column 1", "unexpected end of input"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parseJson(c.text);
            ADD_FAILURE() << "taken";
        } catch (const JsonReadError& e) {
            for (const std::string& s : c.says) EXPECT_THAT(e.what(), HasSubstr(s));
            // Holds for the very long inputs as well, so the message cannot quote the whole text.
            EXPECT_LT(std::string(e.what()).size(), 300u) << "a short message";
            EXPECT_THAT(e.what(), Not(HasSubstr("[json.exception")));
        }
    }
    // The limit itself is still allowed; one level more is refused.
    EXPECT_NO_THROW(parseJson(nested(kMaxJsonDepth)));
    EXPECT_THROW(parseJson(nested(kMaxJsonDepth + 1)), JsonReadError);
    EXPECT_EQ(parseJson("{\"a\": [1, 2.5, \"x\"]}")["a"][1], 2.5);
}

TEST(JsonRead, ExcerptsAreShortAndPrintable) {
    nlohmann::json big = nlohmann::json::array();
    for (int i = 0; i < 100000; ++i) big.push_back(i);
    const std::string cut = jsonExcerpt(big);
    // The 64 characters include the three dots.
    EXPECT_LE(cut.size(), 64u);
    EXPECT_THAT(cut, testing::StartsWith("[0,1,2,"));
    EXPECT_THAT(cut, testing::EndsWith("..."));
    // Control characters become hex escapes, so the excerpt stays on one line. Valid UTF-8 such as
    // the é below passes unchanged, while a stray byte is escaped.
    EXPECT_EQ(textExcerpt("line\nforged \x1b[31mred"), "line\\x0aforged \\x1b[31mred");
    EXPECT_EQ(textExcerpt("caf\xc3\xa9 \xff"), "caf\xc3\xa9 \\xff");
    // The expected bytes are U+FFFD, the replacement character, between the quotes of a JSON
    // string.
    EXPECT_EQ(jsonExcerpt(nlohmann::json("\xff")), "\"\xef\xbf\xbd\"") << "replaced, not thrown";
}

class JsonFileTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(testing::TempDir()) / "rr-json-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so the string must be writable and
        // dir_ can be set only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(JsonFileTest, OnlyRegularFilesOfBoundedSizeAreRead) {
    const fs::path fifo = dir_ / "fifo.json";
    // A plain open of a FIFO for reading waits until someone writes, and nobody does here, so the
    // reader has to find out the file type without blocking.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path big = dir_ / "big.json";
    // 2002 bytes: over the limit of 1000 used in the loop, under the 4000 allowed at the end.
    std::ofstream(big) << "[" << std::string(2000, ' ') << "]";
    const struct {
        fs::path file;
        const char* says;
    } cases[] = {
        {fifo, "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {dir_, "it is a folder"},
        {dir_ / "missing.json", "No such file"},
        {big, "more than the 1000 allowed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        // Run aside, so a read that hangs fails the test instead of the suite.
        auto read = std::async(std::launch::async, [&] { return readTextFile(c.file, 1000); });
        ASSERT_EQ(read.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "hung";
        try {
            // get() throws again here what the read threw on its own thread, so the catch below
            // sees it.
            read.get();
            ADD_FAILURE() << "read";
        } catch (const JsonReadError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.says));
        }
    }
    EXPECT_EQ(readJsonFile(big, 4000), nlohmann::json::array());
}

}  // namespace
}  // namespace rr
