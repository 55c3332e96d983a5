/*
 * Checks the key-value store that holds a player's saved integers, on real files in a throw-away
 * folder. Most tests write through a Store, close it and open it again, because a second writable
 * open is refused while the first one lives. RawDb goes round the store with a plain SQLite
 * connection, to prepare odd files, hold locks and read what reached the disk. The crash tests
 * fork a writer that reports finished writes through a pipe, kill it, and compare the reopened
 * store with those reports. The corruption tests run one check over a table of unusable files.
 */
#include "engine/platform/Store.h"

#include "engine/core/Log.h"
#include "engine/platform/DataDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace rr {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StartsWith;

// A fresh folder per test, removed with everything in it afterwards.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp overwrites the XXXXXX in place, so the pattern has to be a writable string and
        // holds the real folder name afterwards.
        std::string pattern = (fs::path(testing::TempDir()) / "rr-store-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        // The error_code overloads keep the destructor from throwing, which would end the process
        // if it happened while another exception unwinds.
        std::error_code ec;
        // Tests may leave read-only folders behind; make them removable first.
        for (auto it = fs::recursive_directory_iterator(path_, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A missing or unreadable file gives an empty string, the same as an empty file, so check for
// existence separately where that difference matters.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Replaces whatever the file held. The stream closes on return, so the bytes can be read back or
// opened by a store straight away.
void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. A
// file that cannot be examined gives 0, which fails a comparison with a mode such as 0600.
unsigned modeOf(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// Compares file contents without printing kilobytes of binary on failure.
testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return testing::AssertionSuccess();
    // When one string is a prefix of the other the loop stops at the shorter length: "abc" against
    // "abcd" reports 3 bytes where 4 were expected, first difference at byte 3.
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected, first difference at byte " << at;
}

// Uses += because / would add a path component: store.db with -wal becomes store.db-wal, the name
// SQLite gives the file beside the database.
fs::path withSuffix(fs::path file, const char* suffix) {
    file += suffix;
    return file;
}

// Take the mark with Log::get().sequence() before the action under test; lines logged by earlier
// tests in this process then stay out of the result.
std::string logSince(uint64_t sequence) {
    std::string all;
    for (const LogLine& line : Log::get().linesSince(sequence)) all += line.text + "\n";
    return all;
}

// A plain SQLite connection, to set up files the store must cope with and to
// look at what it left on disk.
class RawDb {
public:
    // sqlite3_open creates a missing file on first write, so exec can build a database from
    // nothing. Failures are reported without throwing, and the test goes on.
    explicit RawDb(const fs::path& file) {
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << file << ": " << sqlite3_errmsg(db_);
    }
    // Closing rolls back a transaction that is still open and so gives up its lock. It works only
    // when no statement is left unfinalized, which is why column() finalizes before it returns.
    ~RawDb() { sqlite3_close(db_); }
    void exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
            ADD_FAILURE() << sql << ": " << (error ? error : "?");
        // The error stays null when the SQL succeeds, and sqlite3_free accepts null, so both
        // outcomes share this line.
        sqlite3_free(error);
    }
    // The first column of every row, as text ("NULL" for null).
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> rows;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
            return rows;
        }
        while (sqlite3_step(s) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(s, 0);
            // The text is copied before the next step, which invalidates SQLite's pointer. It is
            // read as a C string, so a value with a NUL byte inside would be cut there.
            rows.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        sqlite3_finalize(s);
        return rows;
    }
    // A query without rows gives "<no row>", which keeps it apart from a row whose first column is
    // null, given as "NULL".
    std::string one(const std::string& sql) {
        auto rows = column(sql);
        return rows.empty() ? "<no row>" : rows.front();
    }

private:
    sqlite3* db_ = nullptr;
};

class StoreTest : public testing::Test {
protected:
    fs::path file() const { return folder_.path() / "store.db"; }
    // The caller owns the store and must destroy it before calling this again, unless the refusal
    // is what is being tested. A call used as a temporary, as in open()->getInt(...), closes the
    // store at the end of that statement.
    std::unique_ptr<Store> open() { return Store::open(file()); }

    // As a fixture member it outlives the locals of the test body, so stores opened there are
    // closed before the folder is deleted.
    TempFolder folder_;
};

TEST_F(StoreTest, AbsentKeyReadsZeroAndAStoredZeroIsPresent) {
    {
        auto store = open();
        EXPECT_EQ(store->getInt("never.written"), 0);
        EXPECT_FALSE(store->hasKey("never.written"));
        // getInt gives 0 for an absent key as well, so only hasKey can tell a stored zero from
        // nothing stored.
        store->setInt("zero", 0);
        EXPECT_TRUE(store->hasKey("zero"));
        EXPECT_EQ(store->getInt("zero"), 0);
    }
    auto reopened = open();
    EXPECT_TRUE(reopened->hasKey("zero"));
    EXPECT_FALSE(reopened->hasKey("never.written"));
    EXPECT_TRUE(reopened->keptAsidePath().empty());
}

TEST_F(StoreTest, ValuesSurviveReopenAndSnapshotIsSorted) {
    const std::map<std::string, int32_t> values = {
        {"zero", 0},
        {"one", 1},
        {"minus.one", -1},
        {"min", std::numeric_limits<int32_t>::min()},
        {"max", std::numeric_limits<int32_t>::max()},
        {"overwritten", 7},
    };
    {
        auto store = open();
        // Written first with 5, then with 7 in the loop below, so the reopened store must hold the
        // later value and one row for the key.
        store->setInt("overwritten", 5);
        // Written in reverse so a snapshot that merely kept insertion order fails.
        for (auto it = values.rbegin(); it != values.rend(); ++it)
            store->setInt(it->first, it->second);
    }
    auto store = open();
    for (const auto& [key, value] : values) EXPECT_EQ(store->getInt(key), value) << key;
    // A std::map iterates in byte order of its keys, which here is max, min, minus.one, one,
    // overwritten, zero. The snapshot must match that order as well as the values.
    std::vector<std::pair<std::string, int32_t>> expected(values.begin(), values.end());
    EXPECT_EQ(store->snapshot(), expected);
}

TEST_F(StoreTest, KeysOfAnyTextRoundTripAndStayDistinct) {
    const std::vector<std::string> keys = {
        "",
        " ",
        "key",
        "key ",
        "Key",
        "KEY",
        "'; DROP TABLE kv; --",
        "\"quoted\"",
        "it's",
        "%",
        "_",
        "a%",
        "a_",
        "ab",
        "a\\",
        "semi;colon",
        "line\nbreak",
        "tab\tkey",
        std::string("nul\0inside", 10),
        "nul",
        "\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87",  // Cyrillic
        "\xf0\x9f\x9a\x97 parking",          // emoji
        "caf\xc3\xa9",                       // é precomposed
        "cafe\xcc\x81",                      // e + combining accent: other bytes, other key
        std::string(10000, 'x'),
    };
    // Guards the table itself: a duplicate key would overwrite an earlier value, and the checks
    // below would then fail for a reason that has nothing to do with the store.
    ASSERT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
    // Gives each key its own value, 17 for index 0 and 2017 for index 2, so two keys that were
    // folded into one show up as a wrong number.
    auto valueOf = [](size_t i) { return static_cast<int32_t>(i * 1000 + 17); };
    {
        auto store = open();
        for (size_t i = 0; i < keys.size(); ++i) store->setInt(keys[i], valueOf(i));
        for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(store->getInt(keys[i]), valueOf(i)) << i;
        // A default string_view has no data pointer and must still mean "".
        EXPECT_EQ(store->getInt(std::string_view{}), valueOf(0));
        store->setInt(std::string_view{}, -5);
        EXPECT_EQ(store->getInt(""), -5);
    }
    auto store = open();
    EXPECT_EQ(store->snapshot().size(), keys.size());
    EXPECT_EQ(store->getInt(""), -5);
    // Starts at 1 because the value of key 0, the empty string, was replaced by -5 above.
    for (size_t i = 1; i < keys.size(); ++i) EXPECT_EQ(store->getInt(keys[i]), valueOf(i)) << i;
    store.reset();
    // Counts rows on disk without the store's own reading code, after the store has closed. Keys
    // that differ only in case, trailing space or the bytes after a NUL must each have a row.
    EXPECT_EQ(RawDb(file()).one("SELECT count(*) FROM kv"), std::to_string(keys.size()));
}

TEST_F(StoreTest, AWriteMetByALockIsKeptAndRetriedUntilItLands) {
    auto store = open();
    store->setInt("coins", 1);
    {
        // Another program holding the write lock past the wait.
        RawDb other(file());
        // BEGIN IMMEDIATE takes the write lock at once without changing anything. Readers are not
        // blocked in WAL mode, which lets the third connection below look at the file meanwhile.
        other.exec("BEGIN IMMEDIATE");
        store->setInt("coins", 2);
        store->addInt("coins", 100);
        store->setInt("fresh", 3);
        // The value comes from memory: 2 was set and 100 added, although neither has reached the
        // file.
        EXPECT_EQ(store->getInt("coins"), 102) << "the game goes on with what it earned";
        EXPECT_EQ(store->getInt("fresh"), 3);
        // Three calls were made but on two keys, so waiting writes count by key and the latest
        // value replaces the one before it.
        EXPECT_EQ(store->pendingWrites(), 2u);
        EXPECT_THAT(store->problem(), HasSubstr("locked"));
        EXPECT_FALSE(store->flush());
        // Reads through a connection of its own to prove that the old value 1 is still what the
        // file holds while the lock lasts.
        EXPECT_EQ(RawDb(file()).one("SELECT value FROM kv WHERE key = 'coins'"), "1");
        other.exec("ROLLBACK");
    }
    // Retries come at most twice a second; a later write tries at once.
    store->setInt("later", 4);
    // The write of "later" takes the two waiting keys along, so nothing is pending and the problem
    // text is cleared.
    EXPECT_EQ(store->pendingWrites(), 0u);
    EXPECT_TRUE(store->problem().empty());
    EXPECT_EQ(RawDb(file()).one("SELECT value FROM kv WHERE key = 'coins'"), "102");
    store.reset();
    auto reopened = open();
    EXPECT_EQ(reopened->getInt("coins"), 102);
    EXPECT_EQ(reopened->getInt("fresh"), 3);
    EXPECT_EQ(reopened->getInt("later"), 4);
}

TEST_F(StoreTest, WritesStillWaitingAtCloseLandWhenTheLockGoesInTime) {
    auto store = open();
    auto other = std::make_unique<RawDb>(file());
    other->exec("BEGIN IMMEDIATE");
    store->setInt("coins", 250);
    // Makes sure the lock really held the write back; otherwise the value would already be on disk
    // and closing would prove nothing.
    ASSERT_EQ(store->pendingWrites(), 1u);
    // The other program lets go while the game is closing.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other->exec("ROLLBACK");
    });
    // Closing starts while the lock is still held, so the store has to keep trying for the roughly
    // 300 milliseconds until the other thread rolls back.
    store.reset();
    // Join before destroying the connection, because the thread still uses it for the rollback.
    release.join();
    other.reset();
    EXPECT_EQ(open()->getInt("coins"), 250);
}

// Sums beyond the int32_t range must stop at the nearer limit: kMax - 50 plus 100 gives kMax and
// does not wrap to a negative balance. The addend is 64 bits wide and must not be narrowed first,
// since 1 << 40 cut to 32 bits is 0 and the result would stay 0.
TEST_F(StoreTest, CoinAdditionsHoldAtTheLimits) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    const struct {
        int32_t start;
        int64_t add;
        int32_t want;
    } cases[] = {
        {500, 100, 600},
        {kMax - 50, 100, kMax},
        {kMax, 1, kMax},
        {kMin + 5, -100, kMin},
        {-20, 100, 80},
        {0, int64_t{1} << 40, kMax},
        {0, -(int64_t{1} << 40), kMin},
    };
    auto store = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " + " + std::to_string(c.add));
        store->setInt("TotalPoints", c.start);
        store->addInt("TotalPoints", c.add);
        EXPECT_EQ(store->getInt("TotalPoints"), c.want);
        // The free function has to agree with what addInt stored, so the two cannot drift apart.
        EXPECT_EQ(saturatingAdd(c.start, c.add), c.want);
    }
}

TEST_F(StoreTest, ASecondCopyIsRefusedAndAReadOnlyLookWritesNothing) {
    auto first = open();
    first->setInt("TotalPoints", 650);
    try {
        open();
        ADD_FAILURE() << "a second copy opened the saved game";
    } catch (const StoreError& e) {
        EXPECT_THAT(e.what(), HasSubstr(file().string()));
        EXPECT_THAT(e.what(), HasSubstr("another copy of the game"));
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << "one line";
    }
    {
        // Read-only access is allowed while the first copy still holds the file, and it sees the
        // 650 that copy has written.
        auto look = Store::open(file(), StoreAccess::ReadOnly);
        EXPECT_TRUE(look->readOnly());
        EXPECT_EQ(look->getInt("TotalPoints"), 650);
        look->setInt("TotalPoints", 1);
        EXPECT_EQ(look->getInt("TotalPoints"), 1) << "the script sees its own change";
        // The change lives only in this object: it is not queued, so closing the look has nothing
        // to write.
        EXPECT_EQ(look->pendingWrites(), 0u);
    }
    first->addInt("TotalPoints", 150);
    first.reset();
    // 650 plus 150 is 800. Had the look's value 1 reached the file or the first copy, the result
    // would differ.
    EXPECT_EQ(open()->getInt("TotalPoints"), 800) << "the read-only look wrote nothing";

    // The parent folder does not exist either, so both the file and the folder could be created by
    // mistake here.
    const fs::path missing = folder_.path() / "nobody" / "store.db";
    EXPECT_TRUE(Store::open(missing, StoreAccess::ReadOnly)->snapshot().empty());
    EXPECT_FALSE(fs::exists(missing.parent_path())) << "a read-only look creates nothing";
}

TEST_F(StoreTest, AnotherProgramsDatabaseIsRefusedAndLeftAsItIs) {
    struct Case {
        const char* name;
        const char* sql;
    };
    // The second case has a kv table with key and value columns like the store's own, so the
    // application id alone has to cause the refusal.
    const Case cases[] = {
        {"tables of its own and no kv", "CREATE TABLE other(a); INSERT INTO other VALUES(1)"},
        {"another program's id",
         "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL);"
         "PRAGMA application_id = 1234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file());
        RawDb(file()).exec(c.sql);
        // The temporary RawDb above has closed by now, so these are the final bytes. They must be
        // the same after the refused open.
        const std::string before = readFile(file());
        try {
            open();
            ADD_FAILURE() << "the file was taken";
        } catch (const StoreError& e) {
            EXPECT_THAT(e.what(), HasSubstr(file().string()));
            EXPECT_THAT(e.what(), HasSubstr("another program's SQLite database"));
        }
        EXPECT_TRUE(sameBytes(readFile(file()), before));
        // Refusal must differ from the handling of corrupt files: someone else's database is
        // neither renamed nor copied aside.
        for (const auto& entry : fs::directory_iterator(folder_.path()))
            EXPECT_THAT(entry.path().filename().string(), testing::Not(HasSubstr("corrupt")));
    }
}

TEST_F(StoreTest, EveryAcknowledgedWriteSurvivesSigkill) {
    // Few keys and many writes make the run overwrite rows as well as insert them. Write 40 goes
    // to key-3, and 300 writes touch every key at least eight times.
    constexpr int32_t kKeys = 37;
    constexpr size_t kAcksBeforeKill = 300;
    auto keyFor = [](int32_t i) { return "key-" + std::to_string(i % kKeys); };

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The writer: acknowledge each write only once setInt has returned.
        ::close(pipeFds[0]);
        try {
            auto store = Store::open(file());
            for (int32_t i = 0;; ++i) {
                store->setInt(keyFor(i), i);
                // The child leaves through _exit so that it never runs the parent's test code,
                // exit handlers or buffered output a second time. The exit codes, 3 for the pipe
                // and 2 for an exception, appear in the failure message below.
                if (::write(pipeFds[1], &i, sizeof i) != sizeof i) ::_exit(3);
            }
        } catch (...) {
            ::_exit(2);
        }
    }
    ::close(pipeFds[1]);

    std::vector<int32_t> acks;
    std::string pending;
    // Reads one batch of acknowledgements and returns false at the end of the pipe or on an error.
    // The end is only seen because the parent has closed its own copy of the write end.
    auto readAcks = [&] {
        char buffer[4096];
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) return false;
        pending.append(buffer, static_cast<size_t>(n));
        // A read may stop in the middle of a number, so the rest waits in pending: 10 bytes give
        // two acknowledgements and leave 2 bytes for the next read.
        for (; pending.size() >= sizeof(int32_t); pending.erase(0, sizeof(int32_t))) {
            int32_t ack;
            std::memcpy(&ack, pending.data(), sizeof ack);
            acks.push_back(ack);
        }
        return true;
    };
    // Becomes false only if the pipe ends before enough writes arrived, which means that the
    // writer stopped by itself.
    bool alive = true;
    while (alive && acks.size() < kAcksBeforeKill) alive = readAcks();
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Acknowledgements still in the pipe outlive the child, and they count as promises too. Drain
    // them all, or the last acknowledged write would be taken as older than it is.
    while (readAcks()) {
    }
    ::close(pipeFds[0]);
    ASSERT_TRUE(alive) << "the writer stopped after " << acks.size() << " writes, status "
                       << status;
    // Confirms that the kill ended the writer; a child that left normally would not test a crash.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_FALSE(acks.empty());

    {
        // Opened before the store, so SQLite judges the file as the crash left it, after its own
        // recovery of the log.
        RawDb raw(file());
        EXPECT_EQ(raw.one("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(raw.one("PRAGMA journal_mode"), "wal");
    }
    // Later acknowledgements overwrite earlier ones for the same key, which leaves the value each
    // key must hold now.
    std::map<std::string, int32_t> lastAcked;
    for (int32_t ack : acks) lastAcked[keyFor(ack)] = ack;
    // The write after the last ack may or may not have landed before the kill.
    const int32_t unacked = acks.back() + 1;
    auto store = open();
    EXPECT_TRUE(store->keptAsidePath().empty());
    for (const auto& [key, value] : lastAcked) {
        int32_t stored = store->getInt(key);
        // If the last acknowledgement was 305, write 306 to key-10 may have landed without being
        // reported. That key may then hold 306 or its acknowledged 269, and every other key must
        // match exactly.
        if (key == keyFor(unacked) && stored == unacked) continue;
        EXPECT_EQ(stored, value) << key;
    }
}

// Whole runs of a game earning coins, each killed at a random moment (seeded,
// so a failure comes back the same), while a second copy tries to join in.
TEST_F(StoreTest, RunsKilledAtRandomMomentsKeepEveryAcknowledgedCoin) {
    constexpr int kRounds = 12;
    // Sent once as a signal that the store is open. It cannot be mistaken for a balance, since
    // those start at 0 and only grow.
    constexpr int32_t kOpened = std::numeric_limits<int32_t>::min();
    std::mt19937 rng(20261225);
    std::uniform_int_distribution<int> killAfterUs(0, 30000);
    int32_t balance = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        // The parent holds no store at this point: the one from the previous round closed at the
        // end of the loop body. A store still open here would make the child's open fail.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            try {
                auto store = Store::open(file());
                if (::write(fds[1], &kOpened, sizeof kOpened) != sizeof kOpened) ::_exit(3);
                for (;;) {
                    store->addInt("TotalPoints", 100);
                    const int32_t now = store->getInt("TotalPoints");
                    if (::write(fds[1], &now, sizeof now) != sizeof now) ::_exit(3);
                }
            } catch (...) {
                ::_exit(2);
            }
        }
        ::close(fds[1]);
        int32_t ack = 0;
        // Blocks until the child has opened the store, so the refused open below really meets a
        // running game. If the child fails first, the pipe ends and the assertion catches it.
        ASSERT_EQ(::read(fds[0], &ack, sizeof ack), static_cast<ssize_t>(sizeof ack));
        ASSERT_EQ(ack, kOpened);
        // The two-copies case: while that game plays, this one may not.
        EXPECT_THROW(open(), StoreError);
        std::this_thread::sleep_for(std::chrono::microseconds(killAfterUs(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        // Starts from the previous balance because the kill may come before the first coin of this
        // round is reported.
        int32_t lastAcked = balance;
        while (::read(fds[0], &ack, sizeof ack) == static_cast<ssize_t>(sizeof ack))
            lastAcked = ack;
        ::close(fds[0]);

        auto store = open();
        const int32_t stored = store->getInt("TotalPoints");
        // The write after the last acknowledged one may or may not have landed.
        EXPECT_TRUE(stored == lastAcked || stored == lastAcked + 100)
            << "stored " << stored << ", last acknowledged " << lastAcked;
        EXPECT_TRUE(store->keptAsidePath().empty());
        // Carries on from the stored value, not the acknowledged one: with 1400 acknowledged and
        // 1500 stored, the next round starts from 1500.
        balance = stored;
    }
    // Without this, a run in which no coin was ever earned would pass every check above.
    EXPECT_GT(balance, 0);
}

TEST_F(StoreTest, FilesAndFoldersAreForTheUserOnly) {
    // The usual umask would give 0755 folders and 0644 files.
    struct UmaskGuard {
        // umask returns the old mask while setting the new one. It belongs to the whole process,
        // so the guard puts it back even when an assertion leaves the test early.
        mode_t previous = ::umask(022);
        ~UmaskGuard() { ::umask(previous); }
    } umaskGuard;
    // mkdtemp made this folder 0700. Widening it to 0755 lets the last check notice if the store
    // tightens a folder it did not create.
    fs::permissions(folder_.path(), static_cast<fs::perms>(0755));
    const fs::path nested = folder_.path() / "data" / "roadrules" / "store.db";

    auto store = Store::open(nested);
    store->setInt("coins", 10);
    EXPECT_EQ(modeOf(nested.parent_path().parent_path()), 0700u);
    EXPECT_EQ(modeOf(nested.parent_path()), 0700u);
    EXPECT_EQ(modeOf(nested), 0600u);
    // The store must still be open here, because SQLite normally removes both files when the last
    // connection closes.
    for (const char* suffix : {"-wal", "-shm"}) {
        ASSERT_TRUE(fs::exists(withSuffix(nested, suffix))) << suffix;
        EXPECT_EQ(modeOf(withSuffix(nested, suffix)), 0600u) << suffix;
    }
    EXPECT_EQ(modeOf(folder_.path()), 0755u) << "an existing folder is not ours to change";
}

TEST_F(StoreTest, UsableFilesAreNotKeptAside) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    const std::vector<Case> cases = {
        {"an empty file", [](const fs::path& f) { writeFile(f, ""); }},
        {"a kv table without NOT NULL",
         [](const fs::path& f) {
             RawDb(f).exec(
                 "CREATE TABLE kv(key TEXT PRIMARY KEY, value INTEGER);"
                 "INSERT INTO kv VALUES('coins', 3)");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file());
        c.make(file());
        auto store = open();
        EXPECT_TRUE(store->keptAsidePath().empty());
        store->setInt("written", 1);
        store.reset();
        // Reopening shows that the file was really adopted and written to, which an empty
        // keptAsidePath alone would not prove.
        EXPECT_EQ(open()->getInt("written"), 1);
        for (const auto& entry : fs::directory_iterator(folder_.path()))
            EXPECT_THAT(entry.path().filename().string(), testing::Not(HasSubstr("corrupt")));
    }
}

TEST_F(StoreTest, BadRowsReadAsAbsentWithAWarningAndStayInTheFile) {
    // SQLite column types are loose: an INTEGER column keeps text, blobs and 1.5 as they are, and
    // holds integers of 64 bits. 2147483648 and -2147483649 are each one step outside int32_t, so
    // they must not be cut down to fit.
    const std::vector<std::pair<std::string, std::string>> badRows = {
        {"text", "'twelve'"},         {"real", "1.5"},     {"above.max", "2147483648"},
        {"below.min", "-2147483649"}, {"blob", "x'00ff'"},
    };
    open()->setInt("good", 12);
    {
        RawDb raw(file());
        for (const auto& [key, sql] : badRows)
            raw.exec("INSERT INTO kv VALUES('" + key + "', " + sql + ")");
    }
    // quote() keeps the type visible, so a blob or a text that was converted would differ, not
    // just a changed number.
    const auto before =
        RawDb(file()).column("SELECT key || '=' || quote(value) FROM kv ORDER BY key");

    const uint64_t logMark = Log::get().sequence();
    auto store = open();
    EXPECT_EQ(store->getInt("good"), 12);
    EXPECT_TRUE(store->keptAsidePath().empty());
    // Collected before any bad key is asked for, so the warnings cannot depend on the game looking
    // up those keys.
    const std::string log = logSince(logMark);
    for (const auto& [key, sql] : badRows) {
        EXPECT_FALSE(store->hasKey(key)) << key;
        EXPECT_EQ(store->getInt(key), 0) << key;
        EXPECT_THAT(log, HasSubstr("'" + key + "'"));
    }
    store.reset();
    // The store has closed, so anything it might have written back or deleted is on disk by now.
    EXPECT_EQ(RawDb(file()).column("SELECT key || '=' || quote(value) FROM kv ORDER BY key"),
              before);
}

TEST_F(StoreTest, OpenFailuresThrowNamingThePathAndKeepNothingAside) {
    struct Case {
        const char* name;
        bool needsPermissions;  // root ignores file modes
        std::function<fs::path(const fs::path& folder)> make;
    };
    const std::vector<Case> cases = {
        {"its folder is a file", false,
         [](const fs::path& d) {
             writeFile(d / "blocker", "not a folder");
             return d / "blocker" / "store.db";
         }},
        {"it is a folder", false,
         [](const fs::path& d) {
             fs::create_directory(d / "store.db");
             return d / "store.db";
         }},
        {"its folder is not writable", true,
         [](const fs::path& d) {
             fs::create_directory(d / "locked");
             // Read and execute let the folder be listed and entered, but no file can be created
             // in it.
             fs::permissions(d / "locked", fs::perms::owner_read | fs::perms::owner_exec);
             return d / "locked" / "store.db";
         }},
        {"it is read-only", true,
         [](const fs::path& d) {
             Store::open(d / "store.db")->setInt("coins", 1);
             fs::permissions(d / "store.db", fs::perms::owner_read);
             return d / "store.db";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsPermissions && ::geteuid() == 0) continue;
        // Each case gets its own folder, so a blocker or locked folder from one case cannot affect
        // the next. The destructor restores the permissions it needs for removal.
        TempFolder folder;
        const fs::path target = c.make(folder.path());
        try {
            Store::open(target);
            ADD_FAILURE() << "opened";
        } catch (const StoreError& e) {
            EXPECT_THAT(e.what(), HasSubstr(target.string()));
        }
        for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
            EXPECT_THAT(entry.path().filename().string(), testing::Not(HasSubstr("corrupt")));
    }
}

// Files that are not a usable store, each made at the given path.
struct CorruptCase {
    // Used in two places: printed on failure, and turned into the test's name, so it must stay
    // unique after punctuation becomes underscores.
    const char* name;
    std::function<void(const fs::path&)> make;
    std::optional<std::string> wal;  // bytes of a -wal file lying beside it
};

// The standard fixes the output of mt19937 for a given seed, so a case has the same bytes on every
// run. Use different seeds where contents must differ.
std::string garbage(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    return bytes;
}

// The store closes on return, so callers can change the file without a live connection to it. The
// 300 rows make it large enough for cutting to lose data.
void writeValidStore(const fs::path& file) {
    auto store = Store::open(file);
    for (int i = 0; i < 300; ++i) store->setInt("key-" + std::to_string(i), i);
}

void truncateTo(const fs::path& file, double fraction) {
    writeValidStore(file);
    // If a -wal file were left, SQLite could restore pages from it and the cut would not damage
    // the store. A failed assertion here only leaves this function; the calling test still
    // continues.
    ASSERT_FALSE(fs::exists(withSuffix(file, "-wal")));  // checkpointed on close
    fs::resize_file(file,
                    static_cast<uintmax_t>(static_cast<double>(fs::file_size(file)) * fraction));
}

// Built on the first call and kept for the whole run, so the returned reference stays valid.
const std::vector<CorruptCase>& corruptCases() {
    static const std::vector<CorruptCase> cases = {
        {"garbage bytes", [](const fs::path& f) { writeFile(f, garbage(3000, 1)); }, std::nullopt},
        {"garbage with a -wal", [](const fs::path& f) { writeFile(f, garbage(8192, 2)); },
         garbage(5000, 3)},
        {"a text file", [](const fs::path& f) { writeFile(f, "coins=12\nstars=3\n"); },
         std::nullopt},
        {"a valid store truncated to half", [](const fs::path& f) { truncateTo(f, 0.5); },
         std::nullopt},
        {"a valid store cut after its header", [](const fs::path& f) { truncateTo(f, 0.01); },
         std::nullopt},
        {"kv with other columns",
         [](const fs::path& f) {
             // The table has the right name but lacks the key and value columns.
             RawDb(f).exec("CREATE TABLE kv(name TEXT, score REAL); INSERT INTO kv VALUES('a', 1)");
         },
         std::nullopt},
        {"kv whose key is not unique",
         [](const fs::path& f) {
             // Nothing stops two rows from having the same key, so a key would no longer have one
             // definite value.
             RawDb(f).exec(
                 "CREATE TABLE kv(key TEXT, value INTEGER); INSERT INTO kv VALUES('a', 1)");
         },
         std::nullopt},
        {"kv with a further required column",
         [](const fs::path& f) {
             // An insert of key and value alone would fail, because owner has no default and may
             // not be null.
             RawDb(f).exec(
                 "CREATE TABLE kv(key TEXT PRIMARY KEY, value INTEGER, owner TEXT NOT NULL);"
                 "INSERT INTO kv VALUES('a', 1, 'me')");
         },
         std::nullopt},
        {"kv is a view",
         [](const fs::path& f) {
             // The column names look right to a reader, but SQLite refuses to insert into a view
             // that has no INSTEAD OF trigger.
             RawDb(f).exec(
                 "CREATE TABLE t(k TEXT PRIMARY KEY, v INTEGER);"
                 "CREATE VIEW kv AS SELECT k AS key, v AS value FROM t");
         },
         std::nullopt},
    };
    return cases;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CorruptCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const CorruptCase& c, std::ostream* out) {
    *out << c.name;
}

class StoreCorruptionTest : public StoreTest, public testing::WithParamInterface<CorruptCase> {};

TEST_P(StoreCorruptionTest, FileIsKeptAsideUnchangedAndAFreshStoreOpens) {
    const CorruptCase& c = GetParam();
    c.make(file());
    // Written after make has finished, so that a SQLite connection used there cannot consume or
    // delete it.
    if (c.wal) writeFile(withSuffix(file(), "-wal"), *c.wal);
    const std::string original = readFile(file());

    const uint64_t logMark = Log::get().sequence();
    auto store = open();
    const fs::path kept = store->keptAsidePath();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.parent_path(), folder_.path());
    EXPECT_THAT(kept.filename().string(), StartsWith("store.db.corrupt-"));
    EXPECT_TRUE(sameBytes(readFile(kept), original));
    if (c.wal) {
        EXPECT_TRUE(sameBytes(readFile(withSuffix(kept, "-wal")), *c.wal));
        // The fresh store may have a -wal of its own at this name, so existence alone is no error;
        // only the old contents are.
        EXPECT_FALSE(fs::exists(withSuffix(file(), "-wal")) &&
                     readFile(withSuffix(file(), "-wal")) == *c.wal)
            << "the old -wal was left beside the fresh store";
    }
    const std::string log = logSince(logMark);
    EXPECT_THAT(log, HasSubstr(file().string()));
    EXPECT_THAT(log, HasSubstr(kept.string()));

    EXPECT_TRUE(store->snapshot().empty());
    store->setInt("coins", 5);
    // Some cases create the file with the umask's wider mode, so this shows that the replacement
    // did not inherit it.
    EXPECT_EQ(modeOf(file()), 0600u);
    store.reset();
    auto reopened = open();
    // Proves that the replacement is itself a usable store, and that it is not set aside on the
    // next start.
    EXPECT_TRUE(reopened->keptAsidePath().empty());
    EXPECT_EQ(reopened->getInt("coins"), 5);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreCorruptionTest, testing::ValuesIn(corruptCases()),
                         [](const testing::TestParamInfo<CorruptCase>& info) {
                             // GoogleTest allows only letters, digits and underscores here:
                             // "garbage with a -wal" becomes garbage_with_a__wal. The cast is
                             // needed because isalnum is undefined for negative char values.
                             std::string name;
                             for (char ch : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST_F(StoreTest, ASecondCorruptionDoesNotOverwriteTheFirst) {
    const std::string first = garbage(2000, 10), second = garbage(2000, 11);
    writeFile(file(), first);
    // The temporary store closes at the end of this statement, so the second batch of garbage
    // replaces a file nobody has open. The two rounds follow at once, so the kept names must
    // differ even with hardly any time between them.
    const fs::path keptFirst = open()->keptAsidePath();
    writeFile(file(), second);
    const fs::path keptSecond = open()->keptAsidePath();

    ASSERT_FALSE(keptFirst.empty());
    ASSERT_FALSE(keptSecond.empty());
    EXPECT_NE(keptFirst, keptSecond);
    EXPECT_TRUE(sameBytes(readFile(keptFirst), first));
    EXPECT_TRUE(sameBytes(readFile(keptSecond), second));
}

// Sets or unsets an environment variable for one scope.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        // Copies the old value, since the pointer from getenv may become invalid when the variable
        // is set again.
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // An empty old_ means the variable was unset before, which is restored as unset and not as an
    // empty string.
    ~EnvVar() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive this object; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DefaultStorePathTest, FollowsXdgDataHomeElseHome) {
    struct Case {
        const char* xdg;  // null: unset
        const char* expected;
    };
    // Only an absolute XDG_DATA_HOME counts. Unset, empty and relative values all fall back to
    // .local/share under HOME.
    const Case cases[] = {
        {"/data/xdg", "/data/xdg/roadrules/store.db"},
        {nullptr, "/home/player/.local/share/roadrules/store.db"},
        {"", "/home/player/.local/share/roadrules/store.db"},
        {"relative/xdg", "/home/player/.local/share/roadrules/store.db"},
    };
    EnvVar home("HOME", "/home/player");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        // Restored at the end of each pass, before the next case sets its own value; HOME stays
        // replaced for the whole loop.
        EnvVar xdg("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(defaultStorePath(), fs::path(c.expected));
    }
}

}  // namespace
}  // namespace rr
