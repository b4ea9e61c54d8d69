// The tests' main: GoogleTest's own, and a watchdog that ends the run when
// a test outlives its limit, so that a test run alone is bounded as under
// ctest. The limit is the build's GLISK_TEST_SECONDS for the executable.
#include <gtest/gtest.h>

#if !defined(_WIN32)  // under Wine, the test that runs these bounds them
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Never destroyed: the watching thread outlives main's return.
struct Watched {
    std::mutex lock;
    std::condition_variable changed;
    std::string runningTest;      // "" between tests
    unsigned long testNumber = 0;  // tells one test from the next
};
Watched& watched = *new Watched;

void watch()
{
    std::unique_lock lock(watched.lock);
    for (;;) {
        watched.changed.wait(lock, [] { return !watched.runningTest.empty(); });
        const unsigned long number = watched.testNumber;
        if (!watched.changed.wait_for(
                lock, std::chrono::seconds(GLISK_TEST_SECONDS),
                [&] { return watched.testNumber != number; })) {
            std::fprintf(stderr, "\n%s did not end within %d s; ended here.\n",
                         watched.runningTest.c_str(), GLISK_TEST_SECONDS);
            std::fflush(stderr);
            // The programs a test started hang up with the terminals that
            // end with this process.
            std::_Exit(EXIT_FAILURE);
        }
    }
}

struct Watchdog : testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& test) override
    {
        const std::lock_guard lock(watched.lock);
        if (watched.testNumber == 0)
            std::thread(watch).detach();
        watched.runningTest =
            std::string(test.test_suite_name()) + "." + test.name();
        ++watched.testNumber;
        watched.changed.notify_all();
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        const std::lock_guard lock(watched.lock);
        watched.runningTest.clear();
        ++watched.testNumber;
        watched.changed.notify_all();
    }
};

}  // namespace
#endif

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
#if !defined(_WIN32)
    testing::UnitTest::GetInstance()->listeners().Append(new Watchdog);
#endif
    return RUN_ALL_TESTS();
}
