/*
 * Tests the platform layer's threads and mutexes and the framework's worker-thread calls built on
 * them. PlatformThreads runs the same checks against the fake and the SDL tables of function
 * pointers, picked by the test parameter. Threads installs the fake as the process-wide platform
 * for each test and restores the saved one afterwards, so the fake's counters record what
 * vemo_create_thread, vemo_destroy_thread, vemo_delay and vemo_launch_html asked for. Worker
 * bodies spin on atomics so a test can decide when a thread may finish.
 */
#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "framework_fixture.h"
#include "platform/vemo_platform.h"
#include "platform/vemo_platform_fake.h"
#include "vemo_thread.h"

// The seam's threads and mutexes behave the same on SDL and on the fake.
class PlatformThreads : public ::testing::TestWithParam<const vemo_platform *(*)()>
{
  protected:
    void SetUp() override
    {
        // Resets the fake's recorded state before the table is fetched, whichever platform the
        // parameter selects.
        vemo_fake_reset();
        p = GetParam()();
    }
    const vemo_platform *p = nullptr;
};

// One job shared by all workers; each worker adds rounds to *total, so four workers must leave 4 *
// rounds.
struct counter_job {
    const vemo_platform *p;
    vemo_platform_mutex *mutex;
    int *total; // guarded by mutex
    int rounds;
};

// Each round reads total and writes it back as two steps, so without the lock concurrent workers
// would lose increments and the final count would fall short. Returning rounds lets the test check
// what wait_thread reports.
static int count_under_lock(void *data)
{
    counter_job *job = (counter_job *)data;
    for (int i = 0; i < job->rounds; i++) {
        job->p->lock_mutex(job->mutex);
        job->p->lock_mutex(job->mutex); // the holder may lock again
        int seen = *job->total;
        *job->total = seen + 1;
        job->p->unlock_mutex(job->mutex);
        job->p->unlock_mutex(job->mutex);
    }
    return job->rounds;
}

// With 4 workers of 20000 rounds, both the summed thread results and the shared total must come to
// 80000.
TEST_P(PlatformThreads, StartJoinAndLockKeepEveryIncrement)
{
    const int workers = 4, rounds = 20000;
    int total = 0;
    vemo_platform_mutex *m = p->create_mutex();
    ASSERT_NE(m, nullptr);
    counter_job job = {p, m, &total, rounds};
    vemo_platform_thread *t[workers];
    for (auto &thread : t) {
        thread = p->create_thread(count_under_lock, "counter", &job);
        ASSERT_NE(thread, nullptr);
    }
    int results = 0;
    for (auto &thread : t)
        results += p->wait_thread(thread);
    EXPECT_EQ(results, workers * rounds);
    EXPECT_EQ(total, workers * rounds);
    p->destroy_mutex(m);
}

// gate[0] is the test's go signal; gate[1] is set by the thread once it has passed it.
static int wait_for_gate(void *data)
{
    std::atomic<int> *gate = (std::atomic<int> *)data;
    while (gate[0].load() == 0)
        std::this_thread::yield();
    gate[1].store(1);
    return 0;
}

TEST_P(PlatformThreads, DetachedThreadRunsOnToItsEnd)
{
    std::atomic<int> gate[2] = {{0}, {0}};
    vemo_platform_thread *t = p->create_thread(wait_for_gate, "gate", gate);
    ASSERT_NE(t, nullptr);
    // The thread is detached before the gate opens, so the test's wait on gate[1] ends only if a
    // detached thread keeps running to its end; that wait also keeps the stack-held gate alive
    // until the store.
    p->detach_thread(t);
    gate[0].store(1);
    while (gate[1].load() == 0)
        std::this_thread::yield();
}

INSTANTIATE_TEST_SUITE_P(Seam, PlatformThreads,
                         ::testing::Values(&vemo_platform_fake, &vemo_platform_sdl),
                         [](const ::testing::TestParamInfo<const vemo_platform *(*)()> &info) {
                             // Gives the instantiations the readable suffixes Fake and Sdl.
                             return std::string(info.param == &vemo_platform_fake ? "Fake" : "Sdl");
                         });

// The framework's worker threads, on the fake so starts and detaches are seen.
class Threads : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Keeps the current platform so TearDown can put it back for the tests that follow.
        saved_ = vemo_platform_get();
        vemo_fake_reset();
        vemo_platform_set(vemo_platform_fake());
    }
    void TearDown() override
    {
        vemo_platform_set(saved_);
    }
    const vemo_platform *saved_ = nullptr;
};

// Globals because the framework's worker takes no argument to carry a gate.
static std::atomic<int> worker_gate, worker_done;

static int gated_worker()
{
    while (worker_gate.load() == 0)
        std::this_thread::yield();
    worker_done.store(1);
    return 7;
}

// The handle is destroyed while the worker still waits, which must detach it, return null and
// leave worker_done 0; opening the gate then lets the worker finish before the test returns.
TEST_F(Threads, DestroyingWhileTheWorkerRunsFreesTheHandleAndLetsItFinish)
{
    worker_gate = 0;
    worker_done = 0;
    vemo_thread_handle *h = vemo_create_thread(gated_worker);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h->thread, nullptr);
    EXPECT_EQ(vemo_fake()->threads_started, 1);
    EXPECT_STREQ(vemo_fake()->thread_name, "vemo_thread");
    EXPECT_EQ(vemo_destroy_thread(h), nullptr);
    EXPECT_EQ(vemo_fake()->threads_detached, 1);
    EXPECT_EQ(worker_done.load(), 0);
    worker_gate = 1;
    while (worker_done.load() == 0)
        std::this_thread::yield();
}

TEST_F(Threads, AThreadThatCannotStartLeavesAnEmptyHandle)
{
    // Makes the fake's thread start fail: vemo_create_thread still returns a handle, with a null
    // thread, and destroying it detaches nothing.
    vemo_fake()->thread_fail = 1;
    vemo_thread_handle *h = vemo_create_thread(gated_worker);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->thread, nullptr);
    EXPECT_EQ(vemo_destroy_thread(h), nullptr);
    EXPECT_EQ(vemo_fake()->threads_detached, 0);
    EXPECT_EQ(vemo_destroy_thread(nullptr), nullptr);
}

TEST_F(Threads, DelaySleepsThroughThePlatform)
{
    vemo_delay(25);
    EXPECT_EQ(vemo_fake()->delay_total, 25u);
}

// In these cases http addresses get spaces, non-ASCII bytes and characters such as ' ; ~ " #
// percent-encoded in lowercase hex, while & ? = _ / stay; a local path and the https address pass
// unchanged. Each call logs the opened text and the platform's result, 3 here, and open_url_calls
// counts one per case.
TEST_F(Threads, LaunchEscapesOnlyWebAddressesAndLogsTheResult)
{
    struct {
        const char *path;
        const char *opened;
    } cases[] = {
        {"http://example.org/a b?q=1&r=x_y", "http://example.org/a%20b?q=1&r=x_y"},
        {"http://example.org/caf\xc3\xa9", "http://example.org/caf%c3%a9"},
        {"http://x/'; rm -rf ~;\"#", "http://x/%27%3b%20rm%20-rf%20%7e%3b%22%23"},
        {"/home/me/a b.html", "/home/me/a b.html"},
        {"https://example.org/a b", "https://example.org/a b"},
    };
    for (const auto &c : cases) {
        LogCapture log;
        vemo_fake()->open_url_result = 3;
        vemo_launch_html(c.path);
        EXPECT_STREQ(vemo_fake()->opened_url, c.opened) << c.path;
        EXPECT_EQ(log.text(), std::string("launch: [") + c.opened + "] result: 3\n");
    }
    EXPECT_EQ(vemo_fake()->open_url_calls, 5);
}
