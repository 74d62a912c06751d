// The touch broker: a real child process (the fake axe), its socket folder, readiness and requests.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <thread>

#include "DemoCore/json/StableHash.h"
#include "FakeTools.h"
#include "SimDriver/HIDBroker.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using testing::FakeTools;
using testing::ManualClock;
using testing::TemporaryFolder;
using Primitive = HIDBroker::Primitive;

// Runs the work and hands back the ToolError it throws, so a test can compare its code and hint.
// If nothing is thrown, the test is marked failed but goes on with a default ToolError; exceptions
// of other types pass through to the test.
ToolError errorOfHIDBroker(const std::function<void()>& work) {
    try {
        work();
    } catch (const ToolError& error) {
        return error;
    }
    ADD_FAILURE() << "expected a ToolError";
    return ToolError();
}

// A zombie keeps its /proc entry until its parent waits for it, so a missing entry means ended and
// collected, not merely ended.
bool reaped(pid_t pid) {
    return !fs::exists("/proc/" + std::to_string(pid));
}

// Waits (at most 10 s) until the process has ended: gone, or a zombie nobody has reaped yet.
void waitForExit(pid_t pid) {
    // 1000 rounds of 10 ms make the limit. Running out of rounds is not reported here; the
    // caller's next checks have to show it.
    for (int i = 0; i < 1000; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return;
        // The state letter stands two characters after the parenthesis that closes the command
        // name. The name may itself hold spaces or parentheses, so the search runs from the right:
        // in "123 (fake axe) Z 1" the last ")" is at 13 and the "Z" at 15.
        const auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z')
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Gives each test its own fake toolchain and temporary folder. The "broker" object in the scenario
// selects how the fake broker behaves. TMPDIR belongs to the whole process, so the destructor puts
// it back for later tests.
class HIDBrokerTest : public ::testing::Test {
  protected:
    explicit HIDBrokerTest(const char* broker = R"({"mode": "ready"})")
        : fake(JSONValue::object({{"broker", JSONValue::parse(broker)}})), tmp("simdriver-hid") {
        // The old value is copied into a string before setenv, because the pointer from getenv may
        // not outlive a change to the environment.
        if (const char* old = std::getenv("TMPDIR"))
            previous = old;
        ::setenv("TMPDIR", tmp.path().c_str(), 1);  // the broker keeps its folder there
    }
    ~HIDBrokerTest() override {
        if (previous) {
            ::setenv("TMPDIR", previous->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }

    // Virtual waits of up to 30 s pass in `realFraction` of the time.
    std::unique_ptr<HIDBroker> broker(const std::string& udid = "U-1", double realFraction = 0.2) {
        // A new HIDBroker launches nothing yet; its first request does. With the default fraction
        // of 0.2, a full virtual wait of 30 s costs about 6 s of real time.
        AXe axe(fake.axePath(), udid,
                fake.context(std::make_shared<testing::RecordingRunner>(),
                             testing::partlyRealClock(realFraction)));
        return std::make_unique<HIDBroker>(axe, tmp.path());
    }
    // Replaces the whole scenario, not just one setting. Tests that switch behaviour midway call
    // stop() first, so that the next request launches a process under the new scenario.
    void setBroker(const char* config) {
        fake.setScenario(JSONValue::object({{"broker", JSONValue::parse(config)}}));
    }
    // One entry for each request line the fake broker logged. getline drops the newline that ends
    // a request, so expected texts are written without it.
    std::vector<std::string> requests() const {
        std::vector<std::string> lines;
        std::istringstream in(fake.file("broker-requests.log"));
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        return lines;
    }
    std::size_t launches() const { return fake.commands("axe").size(); }
    // Only the parent is canonicalised: this folder may not exist yet, and one test puts a symlink
    // in its place. For user id 1000 it ends in axe-hid-1000.
    fs::path folder() const { return fs::canonical(tmp.path()) / ("axe-hid-" + std::to_string(::getuid())); }

    FakeTools fake;
    TemporaryFolder tmp;
    // Stays empty when TMPDIR was not set at all, so that teardown unsets the variable instead of
    // setting it to an empty text.
    std::optional<std::string> previous;
};

TEST_F(HIDBrokerTest, StartsTheBrokerOnceAndSendsByteExactLines) {
    auto hid = broker();
    hid->tap({100, 200}, 0.15);
    hid->send({});
    // 0.05 s becomes three steps of 0.05 / 3 s, with points at a third, two thirds and the whole
    // of the way: (3.33, 6.67), (6.67, 13.33), (10, 20).
    hid->swipe({0, 0}, {10, 20}, 0.05);
    // The comparison is on text, so key order (alphabetical) and number formatting are part of the
    // contract: 100 is written without a decimal point and 0.05 / 3 with all its digits.
    EXPECT_EQ(
        requests(),
        (std::vector<std::string>{
            R"({"primitives":[{"kind":"down","x":100,"y":200},{"duration":0.15,"kind":"delay"},{"kind":"up","x":100,"y":200}]})",
            R"({"primitives":[]})",
            R"({"primitives":[{"kind":"down","x":0,"y":0},{"duration":0.016666666666666666,"kind":"delay"},{"kind":"down","x":3.3333333333333335,"y":6.666666666666667},{"duration":0.016666666666666666,"kind":"delay"},{"kind":"down","x":6.666666666666667,"y":13.333333333333334},{"duration":0.016666666666666666,"kind":"delay"},{"kind":"down","x":10,"y":20},{"kind":"up","x":10,"y":20}]})"}));
    auto log = fake.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(fake.commands("axe"), (std::vector<std::string>{"hid-broker --udid U-1"}));
    EXPECT_EQ(*log[0].get("env")->get("AXE_HID_STABILIZATION_MS"), JSONValue("0"));
    // The broker's folder is private; its socket is named after the udid's hash.
    struct stat info {};
    // lstat looks at the entry itself, so a symlink standing in for the folder would not pass on
    // its target's mode.
    ASSERT_EQ(::lstat(folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    auto socket = hid->socketPath();
    ASSERT_TRUE(socket);
    EXPECT_EQ(socket->filename().string().rfind(StableHash::hex("U-1") + "-", 0), 0u);
}

TEST_F(HIDBrokerTest, AnswersDecideTheOutcome) {
    setBroker(R"({"mode": "error", "error": "no such display"})");
    auto hid = broker();
    // The text of the broker's "error" reply reaches the caller behind the prefix "Touch failed:
    // ".
    EXPECT_EQ(errorOfHIDBroker([&] { hid->tap({1, 2}, 0.15); }).hint, "Touch failed: no such display");
    hid->stop();
    setBroker(R"({"mode": "ready", "reply": {"error": 7}})");
    hid->send({});  // an error that is not text counts as success
    hid->stop();
    setBroker(R"({"mode": "silent"})");
    // A connection that closes without a reply line must be an error; otherwise a lost touch would
    // count as delivered.
    EXPECT_EQ(errorOfHIDBroker([&] { hid->send({}); }).hint,
              "The HID broker closed the connection without an answer.");
}

TEST_F(HIDBrokerTest, ABrokerThatNeverGreetsReadyIsWaitedForNotRelaunched) {
    setBroker(R"({"mode": "never_ready"})");
    auto hid = broker("U-2");
    ToolError error = errorOfHIDBroker([&] { hid->send({}); });
    EXPECT_EQ(error.code, "driver");
    EXPECT_EQ(error.hint, "AXe's HID broker did not become ready for U-2 within 30 s.");
    // The timeout must not lead to a second launch: the process that was started is waited for
    // until the limit, then the request fails.
    EXPECT_EQ(launches(), 1u);
}

TEST_F(HIDBrokerTest, ALateGreetingIsAwaited) {
    setBroker(R"({"mode": "late", "delay": 1.0})");
    auto hid = broker();
    // The request outlasts the delayed greeting and is then sent to that same process. A hold of
    // zero is a valid duration.
    hid->tap({5, 5}, 0);
    EXPECT_EQ(launches(), 1u);
}

TEST_F(HIDBrokerTest, ACrashedBrokerIsReapedAndRelaunched) {
    setBroker(R"({"mode": "crash"})");
    auto hid = broker();
    hid->tap({1, 1}, 0.1);  // the first broker dies after answering, leaving its socket file
    const pid_t first = hid->processID().value();
    // On a loaded machine the next tap could reach the broker between its answer and its end.
    waitForExit(first);
    // This tap finds the first process dead, collects it, clears its socket and launches again.
    // The second broker is in crash mode too, but it answers before it dies, so the tap succeeds.
    hid->tap({2, 2}, 0.1);
    EXPECT_EQ(launches(), 2u);
    EXPECT_NE(hid->processID().value(), first);
    EXPECT_TRUE(reaped(first)) << "the crashed broker was left a zombie";
    // Counts by final extension, so a name such as x.sock.lifetime.lock, whose extension is .lock,
    // is left out.
    std::size_t sockets = 0;
    for (const auto& entry : fs::directory_iterator(folder()))
        sockets += entry.path().extension() == ".sock";
    EXPECT_EQ(sockets, 1u);  // the dead broker's socket was removed before the relaunch
}

TEST_F(HIDBrokerTest, EightFirstSendsStartOneBroker) {
    // Eight waits share one clock, so it runs at the real pace here.
    auto hid = broker("U-1", 1.0);
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 8; ++i) {
        // The index is captured by value because the loop changes it while the threads run. An
        // exception leaving a thread would end the whole test program, so it is swallowed and
        // shows up as a count below 8.
        threads.emplace_back([&, i] {
            try {
                hid->tap({static_cast<double>(i), 0}, 0.05);
                ++ok;
            } catch (...) {
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(ok.load(), 8);
    EXPECT_EQ(launches(), 1u);
    EXPECT_EQ(requests().size(), 8u);
}

TEST_F(HIDBrokerTest, StopEndsTheBrokerAndTheDestructorReaps) {
    auto hid = broker();
    hid->tap({1, 1}, 0.1);
    const pid_t first = hid->processID().value();
    // By the time stop() returns the child has been collected, which is why /proc can be checked
    // at once. The object stays usable: the next tap launches a new broker.
    hid->stop();
    EXPECT_TRUE(reaped(first));
    EXPECT_FALSE(hid->processID());
    EXPECT_FALSE(hid->socketPath());  // its socket is gone with it
    hid->tap({1, 1}, 0.1);
    EXPECT_EQ(launches(), 2u);
    // The pid has to be saved before the reset, since afterwards there is no object left to ask.
    const pid_t second = hid->processID().value();
    hid.reset();
    EXPECT_TRUE(reaped(second));
}

TEST_F(HIDBrokerTest, SocketsAreChosenLiveFirstThenByName) {
    auto hid = broker();
    fs::create_directories(folder());
    fs::permissions(folder(), fs::perms::owner_all);
    const std::string hash = StableHash::hex("U-1");
    // "b" is created before "a", so creation order cannot explain the choice. "-0.sock" would sort
    // first but does not end in -v2.sock, and neither does the .old name.
    for (const char* name : {"-b-v2.sock", "-a-v2.sock", "-0.sock", "-c-v2.sock.old"})
        std::ofstream(folder() / (hash + name));
    std::ofstream(folder() / (StableHash::hex("U-9") + "-0-v2.sock"));
    EXPECT_EQ(hid->socketPath(), folder() / (hash + "-a-v2.sock"));

    // A broker holding the lifetime lock of the second socket makes it the one to use.
    int lock = ::open((folder() / (hash + "-b-v2.sock.lifetime.lock")).c_str(), O_RDWR | O_CREAT, 0600);
    // flock belongs to the open file description, so this lock conflicts with an attempt through
    // another open even within one process. That lets the test stand in for a live broker until it
    // closes the descriptor.
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    EXPECT_EQ(hid->socketPath(), folder() / (hash + "-b-v2.sock"));

    // Cleaning never removes the socket of a live broker.
    hid->removeStaleSocket();
    EXPECT_TRUE(fs::exists(folder() / (hash + "-b-v2.sock")));
    ::close(lock);
    hid->removeStaleSocket();  // now the first by name is the one found, and it is dead
    EXPECT_FALSE(fs::exists(folder() / (hash + "-a-v2.sock")));
    EXPECT_TRUE(fs::exists(folder() / (hash + "-a-v2.sock.lifetime.lock")));  // the lock file stays
    // The unlocked "b" is left as the only candidate, so it is now chosen by name rather than for
    // being live.
    EXPECT_EQ(hid->socketPath(), folder() / (hash + "-b-v2.sock"));
}

TEST_F(HIDBrokerTest, AFolderThatIsNotOursPrivatelyIsRefused) {
    auto hid = broker();
    TemporaryFolder elsewhere("simdriver-elsewhere");
    // The link leads to a real directory, yet the request must fail: the folder itself has to be a
    // directory, not a way to one.
    fs::create_directory_symlink(elsewhere.path(), folder());
    ToolError linked = errorOfHIDBroker([&] { hid->tap({1, 1}, 0.1); });
    EXPECT_EQ(linked.code, "driver");
    EXPECT_NE(linked.hint.find(folder().string()), std::string::npos) << linked.hint;
    EXPECT_EQ(launches(), 0u);

    // Removes the link only, not the directory it points to, and makes room for a real folder with
    // mode 0755, which is refused because group and others can read it.
    fs::remove(folder());
    fs::create_directory(folder());
    fs::permissions(folder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(errorOfHIDBroker([&] { hid->send({}); }).code, "driver");
    EXPECT_EQ(launches(), 0u);

    fs::permissions(folder(), fs::perms::owner_all);
    // A refusal is not remembered: the folder is checked again on the next request, and the same
    // object then launches its broker.
    hid->send({});
    EXPECT_EQ(launches(), 1u);
}

TEST_F(HIDBrokerTest, TheLockFileIsNeverFollowed) {
    auto hid = broker();
    fs::create_directories(folder());
    fs::permissions(folder(), fs::perms::owner_all);
    const std::string hash = StableHash::hex("U-1");
    std::ofstream(folder() / (hash + "-a-v2.sock"));
    std::ofstream(tmp / "victim") << "keep";
    // The lock name the broker would open is a link to another file. Opening it through the link
    // could create, lock or alter that file, so its content is compared at the end.
    fs::create_symlink(tmp / "victim", folder() / (hash + "-a-v2.sock.lifetime.lock"));
    hid->removeStaleSocket();
    EXPECT_TRUE(fs::exists(folder() / (hash + "-a-v2.sock")));  // no lock could be taken: nothing removed
    std::ifstream victim(tmp / "victim");
    std::string content;
    victim >> content;
    EXPECT_EQ(content, "keep");
}

TEST_F(HIDBrokerTest, ALaunchFailureEndsTheWaitAtOnce) {
    auto clock = std::make_shared<ManualClock>();
    AXe axe((tmp / "no-such-axe").string(), "U-1",
            fake.context(std::make_shared<testing::RecordingRunner>(), clock));
    HIDBroker hid(axe, tmp.path());
    ToolError error = errorOfHIDBroker([&] { hid.tap({1, 1}, 0.1); });
    EXPECT_EQ(error.code, "command_failed");
    EXPECT_EQ(error.hint.rfind((tmp / "no-such-axe").string() + " could not start", 0), 0u) << error.hint;
    // The manual clock counts its sleeps, so zero shows that the failed start was reported without
    // a single poll for readiness.
    EXPECT_EQ(clock->sleeps(), 0);
}

TEST(HIDBrokerPath, SwipeShapes) {
    // A path of n steps has one down, n pairs of delay and down, and one up: 2n + 2 primitives.
    // The table fits 60 steps a second with at least two: 0.3 s gives 18 steps and 38 primitives,
    // while 0 and 0.04 s give 2 steps and 6.
    struct Case {
        double duration;
        std::size_t primitives;
    } cases[] = {{0, 6}, {0.04, 6}, {0.05, 8}, {0.3, 38}, {1, 122}, {10, 1202}};
    for (const Case& c : cases) {
        auto path = HIDBroker::swipePath({0, 0}, {100, 50}, c.duration);
        ASSERT_EQ(path.size(), c.primitives) << c.duration;
        // Works the step count back from the size, so the delays can be checked to add up to the
        // duration: (38 - 2) / 2 = 18, each 0.3 / 18 s.
        const double n = static_cast<double>((c.primitives - 2) / 2);
        EXPECT_EQ(path.front(), Primitive::down({0, 0}));
        EXPECT_EQ(path[1], Primitive::delay(c.duration / n));
        EXPECT_EQ(path[path.size() - 2], Primitive::down({100, 50}));
        EXPECT_EQ(path.back(), Primitive::up({100, 50}));
    }
}

TEST(HIDBrokerPath, DurationsAndPointsMustBeSane) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 10 s is the longest duration accepted, so 10.01 lies just outside. NaN needs its own case
    // because every ordered comparison with it is false, and a plain "below 0 or above 10" check
    // would let it through.
    for (double bad : {nan, inf, -inf, -0.1, 10.01, 1e9}) {
        EXPECT_EQ(errorOfHIDBroker([&] {
                      HIDBroker::swipePath({0, 0}, {1, 1}, bad);
                  }).code,
                  "bad_request")
            << bad;
        // The same limits hold when a delay is passed in directly, without going through
        // swipePath.
        EXPECT_EQ(errorOfHIDBroker([&] { HIDBroker::requestLine({Primitive::delay(bad)}); }).code,
                  "bad_request")
            << bad;
    }
    EXPECT_EQ(errorOfHIDBroker([&] {
                  HIDBroker::requestLine({Primitive::down({nan, 1})});
              }).code,
              "bad_request");
    EXPECT_EQ(errorOfHIDBroker([&] {
                  HIDBroker::requestLine({Primitive::up({1, inf})});
              }).code,
              "bad_request");
    // The newline ends the request on the socket, so even an empty list produces a full line.
    EXPECT_EQ(HIDBroker::requestLine({}), "{\"primitives\":[]}\n");
}

}  // namespace
}  // namespace clipmoor
