/*
 * Tests loading and saving of a running cart's persistent words through load_cdata and save_cdata,
 * with the data folder in a temporary folder. The file holds the words as hex text, and loading
 * reads hex digits in order and skips everything else. A bad id or a second cartdata call is
 * refused as a runtime error. Failed saves leave the old file and keep the dirty flag, and the
 * user is told once until a save works. CartDataFailures routes status messages into shown and
 * captures standard error to check what a failure reports.
 */
#include <csignal>
#include <cstring>
#include <set>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "../framework/framework_fixture.h"
#include "../framework/save_faults.h"
#include "vemo_path.h"
#include "zorbel_cart_app_refs.h"
#include "zorbel_cart_hooks.h"
#include "zorbel_cart_data.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_runtime_error.h"

namespace
{

// A running cart whose data folder is a fresh temporary one.
class CartData : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        saved_ = *pstate;
        pstate->mode = ZORBEL_MODE_RUNNING;
        pstate->cart_runs = 1;
        pstate->cartdata_id[0] = 0;
        pstate->cart_data_dirty = 0;
        pstate->pending_action = ZORBEL_PENDING_NONE;
        pstate->reset_glitch_frames = 0;
        // Filling the words with 0x55 bytes makes it visible when a load clears them to zero.
        memset(pstate->cart_data, 0x55, sizeof pstate->cart_data);
        snprintf(pstate->cdata_path, sizeof pstate->cdata_path, "%s/", dir_.path().c_str());
        zorbel_error_string[0] = 0;
    }
    void TearDown() override
    {
        *pstate = saved_;
    }

    // A new run of the same cart: the id is forgotten.
    void new_run()
    {
        // Clearing the id lets load_cdata be called again as a new run would, without the
        // once-only refusal.
        pstate->cartdata_id[0] = 0;
        pstate->pending_action = ZORBEL_PENDING_NONE;
        zorbel_error_string[0] = 0;
    }

    std::string file(const char *id)
    {
        return dir_.file(std::string(id) + ".zbd.txt");
    }

    void expect_refused(int result, const char *message)
    {
        // A refusal must set the error text and queue a runtime error; new_run then clears both so
        // the next case starts fresh.
        EXPECT_EQ(result, CDATA_REFUSED);
        EXPECT_STREQ(zorbel_error_string, message);
        EXPECT_EQ(pstate->pending_action, ZORBEL_PENDING_RUNTIME_ERROR);
        new_run();
    }

    TempDir dir_;
    zorbel_machine saved_;
};

// The status messages shown, as text/extra milliseconds.
std::vector<std::string> shown;
void record_message(const char *text, int extra_ms)
{
    shown.push_back(std::string(text) + "/" + std::to_string(extra_ms));
}

// Cart data whose saves are watched: what they tell the user, and the file.
class CartDataFailures : public CartData
{
  protected:
    void SetUp() override
    {
        CartData::SetUp();
        zorbel_cart_app_refs_reset();
        zorbel_cart_app_ref.show_message = record_message;
        shown.clear();
    }
    void TearDown() override
    {
        zorbel_cart_app_refs_reset();
        CartData::TearDown();
    }
    // A change to the words and a save of them, standard error captured.
    int save_changed(std::string *err)
    {
        // Bumping word 0 gives each save something new to write.
        pstate->cart_data[0]++;
        pstate->cart_data_dirty = 1;
        testing::internal::CaptureStderr();
        int result = save_cdata();
        *err = testing::internal::GetCapturedStderr();
        return result;
    }
};

} // namespace

TEST_F(CartData, SavedWordsLoadInTheNextRun)
{
    // A missing file gives CDATA_ABSENT and leaves every word zero.
    EXPECT_EQ(load_cdata("high_scores-2"), CDATA_ABSENT);
    for (int i = 0; i < ZORBEL_CART_DATA_WORDS; i++)
        EXPECT_EQ(pstate->cart_data[i], 0) << i;
    for (int i = 0; i < ZORBEL_CART_DATA_WORDS; i++)
        pstate->cart_data[i] = (int32_t)(0x9e3779b9u * (unsigned)(i + 1));
    // Setting word 0 to -1 and word 63 to 0 gives known text at both ends of the file.
    pstate->cart_data[0] = -1;
    pstate->cart_data[63] = 0;
    int32_t want[ZORBEL_CART_DATA_WORDS];
    memcpy(want, pstate->cart_data, sizeof want);
    pstate->cart_data_dirty = 1;

    // The runtime saves through its hook (at a stop, and once a second
    // while the words are dirty).
    zorbel_runtime_hooks saved_hooks = zorbel_hook;
    zorbel_cart_formats_install();
    // Calling through the hook that zorbel_cart_formats_install sets checks that it saves and
    // clears the dirty flag; the old hooks are put back at once.
    zorbel_hook.cart.save_cart_data();
    zorbel_hook = saved_hooks;
    EXPECT_EQ(pstate->cart_data_dirty, 0);

    std::string text = read_file(file("high_scores-2"));
    ASSERT_EQ(text.size(), (size_t)CDATA_FILE_SIZE);
    // Each word is eight lower-case hex digits. Word 0 is ffffffff. Word 1 is 0x9e3779b9 * 2 =
    // 0x13c6ef372, cut to 32 bits as 3c6ef372. Word 2 is 0x9e3779b9 * 3 = 0x1daa66d2b, cut to
    // daa66d2b, whose first two digits are da.
    EXPECT_EQ(text.substr(0, 18), "ffffffff3c6ef372da");
    // After eight words, 64 digits, a newline ends the line, and the file ends with word 63
    // followed by a newline.
    EXPECT_EQ(text[64], '\n');
    EXPECT_EQ(text.substr(CDATA_FILE_SIZE - 9), "00000000\n");

    new_run();
    memset(pstate->cart_data, 0x55, sizeof pstate->cart_data);
    EXPECT_EQ(load_cdata("high_scores-2"), CDATA_LOADED);
    EXPECT_EQ(memcmp(pstate->cart_data, want, sizeof want), 0);
}

TEST_F(CartData, OnlyHexDigitsCountInOrder)
{
    // In the first case the blanks and line ends are skipped, so 0000000 and the 1 after it join
    // as 00000001, and the trailing x adds nothing. In the second case the final 0ab is a
    // three-digit group read as 0xab.
    struct {
        const char *text;
        int32_t words[4];
        int32_t word63;
    } cases[] = {
        // Blanks and upper-case digits of a hand edit.
        {"DEADBEEF 0000000 1\n  12 34 56 78\r\nx", {(int32_t)0xdeadbeef, 1, 0x12345678, 0}, 0},
        // A short file: the last group reads as a shorter number.
        {"00000001000000020ab", {1, 2, 0xab, 0}, 0},
        {"", {0, 0, 0, 0}, 0},
        // Digits past the 512th are not read.
        {nullptr, {0x11111111, 0x11111111, 0x11111111, 0x11111111}, 0x11111111},
    };
    for (const auto &k : cases) {
        // The null case builds 512 ones, exactly 64 words of eight digits, then four twos that
        // must be ignored.
        std::string text = k.text ? k.text : std::string(512, '1') + "2222";
        SCOPED_TRACE(text.substr(0, 40));
        write_file(file("edited"), text);
        new_run();
        EXPECT_EQ(load_cdata("edited"), CDATA_LOADED);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(pstate->cart_data[i], k.words[i]) << i;
        EXPECT_EQ(pstate->cart_data[63], k.word63);
    }
}

TEST_F(CartData, BadIdsAndSecondCallsAreRuntimeErrors)
{
    std::string longest(CDATA_ID_MAX, 'a');
    // An id of exactly CDATA_ID_MAX characters is accepted and stored, and calling again in the
    // same run is refused.
    EXPECT_EQ(load_cdata(longest.c_str()), CDATA_ABSENT);
    EXPECT_STREQ(pstate->cartdata_id, longest.c_str());
    expect_refused(load_cdata(longest.c_str()), "cartdata() can only be called once");

    struct {
        std::string id;
        const char *message;
    } cases[] = {
        {std::string(CDATA_ID_MAX + 1, 'a'), "cart data id too long"},
        {"", "cart data id too long"},
        {"Game", "cart data id: bad char"},
        {"my.game", "cart data id: bad char"},
        {"../x", "cart data id: bad char"},
        {"sp ace", "cart data id: bad char"},
    };
    // Each refused id leaves cartdata_id empty, and the empty id is reported as too long rather
    // than as a bad character.
    for (const auto &k : cases) {
        SCOPED_TRACE(k.id);
        expect_refused(load_cdata(k.id.c_str()), k.message);
        EXPECT_STREQ(pstate->cartdata_id, "");
    }
    // A null id gives CDATA_NO_ID.
    EXPECT_EQ(load_cdata(nullptr), CDATA_NO_ID);

    // Only lower-case letters, digits, underscore and hyphen are legal; every byte value is
    // checked.
    for (int c = 0; c < 256; c++)
        EXPECT_EQ(is_legal_cdata_cart_label_char(c),
                  (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
            << c;
}

TEST_F(CartData, NothingHappensWhileNoCartRuns)
{
    // how 0 is running mode with no run count, and how 1 is stopped mode with one; both must count
    // as no cart running.
    for (int how = 0; how < 2; how++) {
        SCOPED_TRACE(how);
        pstate->mode = how ? ZORBEL_MODE_STOPPED : ZORBEL_MODE_RUNNING;
        pstate->cart_runs = how ? 1 : 0;
        EXPECT_EQ(load_cdata("prompt"), CDATA_ABSENT);
        EXPECT_STREQ(pstate->cartdata_id, "");
        // The id is set by hand so save_cdata has one to use. The save must still write nothing,
        // yet clear the dirty flag.
        strcpy(pstate->cartdata_id, "prompt");
        pstate->cart_data_dirty = 1;
        EXPECT_EQ(save_cdata(), 0);
        EXPECT_EQ(pstate->cart_data_dirty, 0);
        EXPECT_FALSE(vemo_file_exists(file("prompt").c_str()));
        pstate->cartdata_id[0] = 0;
    }
    pstate->mode = ZORBEL_MODE_RUNNING;
    pstate->cart_runs = 1;
    EXPECT_EQ(save_cdata(), 0); // running, but cartdata() was never called
}

// A file that is there but cannot be read is not taken for a missing one:
// the cart would start from zeros and its next save would wipe the file.
TEST_F(CartData, UnreadableFileIsRefusedAndNeverOverwritten)
{
    // A folder with the data file's name makes the file exist but fail to read.
    ASSERT_EQ(mkdir(file("folder").c_str(), 0755), 0);
    expect_refused(load_cdata("folder"), "could not read cart data");
    EXPECT_STREQ(pstate->cartdata_id, "");
    for (int i = 0; i < ZORBEL_CART_DATA_WORDS; i++)
        EXPECT_EQ(pstate->cart_data[i], 0) << i;
    // The refused load left no id, so this save writes nothing and the folder stays.
    EXPECT_EQ(save_cdata(), 0);
    EXPECT_TRUE(vemo_directory_exists(file("folder").c_str()));
}

TEST_F(CartData, FailedSaveKeepsTheOldFileAndTheDirtyFlag)
{
    ASSERT_EQ(load_cdata("keep"), CDATA_ABSENT);
    pstate->cart_data[5] = 5;
    ASSERT_EQ(save_cdata(), 0);
    const std::string before = read_file(file("keep"));

    pstate->cart_data[5] = 6;
    pstate->cart_data_dirty = 1;
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // SIGXFSZ is ignored so that writing past the 100-byte file size limit makes the write fail
    // instead of ending the process. The old limit and handler come back right after the save.
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = {100, saved.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    int result = save_cdata();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(pstate->cart_data_dirty, 1);
    // The failed save must return 1, keep the words dirty and leave the earlier file unchanged
    // byte for byte.
    EXPECT_EQ(read_file(file("keep")), before);

    // The folder gone: the save fails the same way.
    snprintf(pstate->cdata_path, sizeof pstate->cdata_path, "%s/gone/", dir_.path().c_str());
    pstate->cart_data_dirty = 1;
    EXPECT_EQ(save_cdata(), 1);
    EXPECT_EQ(pstate->cart_data_dirty, 1);

    // A later save that works writes the new words.
    snprintf(pstate->cdata_path, sizeof pstate->cdata_path, "%s/", dir_.path().c_str());
    EXPECT_EQ(save_cdata(), 0);
    EXPECT_EQ(pstate->cart_data_dirty, 0);
    new_run();
    ASSERT_EQ(load_cdata("keep"), CDATA_LOADED);
    EXPECT_EQ(pstate->cart_data[5], 6);
}

TEST_F(CartDataFailures, FailedSaveAtAnyStepIsToldAndKeepsTheOldFile)
{
    ASSERT_EQ(load_cdata("steps"), CDATA_ABSENT);
    std::string old;
    std::set<std::string> names;
    int result = 0;
    // The first lambda makes a change and saves. The second records the file, the folder listing
    // and clears shown. The third, given a failed_save, checks that the file, listing and dirty
    // flag are unchanged and that one failure line and one message were given.
    std::set<int> kinds = fail_each_step({
        [&] {
            pstate->cart_data[0]++;
            pstate->cart_data_dirty = 1;
            result = save_cdata();
        },
        [&] {
            old = read_file(file("steps"));
            names = names_in(dir_.path());
            shown.clear();
        },
        [&](const failed_save &f) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(pstate->cart_data_dirty, 1);
            EXPECT_EQ(read_file(file("steps")), old);
            EXPECT_EQ(names_in(dir_.path()), names);
            EXPECT_EQ(f.err, save_failure_line(file("steps")));
            EXPECT_EQ(shown, std::vector<std::string>{"** failed to save cart data/1500"});
        },
    });
    // Every kind of step must have been failed once, and the last save recorded must have worked
    // and cleared the dirty flag.
    EXPECT_EQ(kinds, every_kind_of_step());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(pstate->cart_data_dirty, 0);
}

// Saves are tried again every second while the data stays unsaved; the user
// hears of it once, and again only after a save worked in between.
TEST_F(CartDataFailures, RetriesAreToldOnceUntilASaveWorks)
{
    ASSERT_EQ(load_cdata("retry"), CDATA_ABSENT);
    struct Try {
        bool fails;
        bool told;
    };
    // The first failure is told, the next two are not, a success resets the state, and the failure
    // after it is told again.
    const Try tries[] = {{true, true}, {true, false}, {true, false}, {false, false}, {true, true}};
    int n = 0;
    for (const Try &t : tries) {
        SCOPED_TRACE(n++);
        shown.clear();
        // Arming 1 makes this save fail and 0 lets it through; the fault is disarmed again right
        // after.
        vemo_fault_arm(t.fails ? 1 : 0);
        std::string err;
        EXPECT_EQ(save_changed(&err), t.fails ? 1 : 0);
        vemo_fault_arm(0);
        // A told failure writes the failure line to standard error and shows one message; an
        // untold one does neither.
        EXPECT_EQ(err, t.told ? save_failure_line(file("retry")) : "");
        EXPECT_EQ(shown.size(), t.told ? 1u : 0u);
    }
}
