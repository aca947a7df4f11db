/*
 * Tests the byte patch format made by generate_patch and read by apply_patch, then the undo stack
 * that stores its history as such patches. state_of and text_of convert between strings and
 * vemo_stream buffers, with text_of turning a null result into "<null>" so a refusal can be
 * compared like any text. Patch reads the patch header: body length, shared prefix and shared
 * suffix. The UndoStack fixture gives each test a fresh stack; push hands a new state to it, and
 * undo and redo return the state that becomes current or null when there is none.
 */
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vemo_buffer.h"
#include "vemo_undo.h"

static vemo_stream *state_of(const std::string &s)
{
    vemo_stream *b = vemo_create_buffer(16);
    // An empty string writes nothing, so the empty state is a buffer of size 0.
    if (!s.empty())
        vemo_fwrite(s.data(), 1, (int)s.size(), b);
    return b;
}

static std::string text_of(const vemo_stream *b)
{
    // Copies exactly size bytes, so states holding NUL bytes round-trip whole.
    return b ? std::string((const char *)b->data, (size_t)b->size) : std::string("<null>");
}

// The header is three native-endian int32 words at offsets 0, 4 and 8; tests check the size is at
// least 16 before reading them.
struct Patch {
    std::string bytes;
    int32_t word(int at) const
    {
        int32_t v;
        // memcpy reads the word without assuming the string's bytes are aligned for int32.
        memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    int32_t body() const
    {
        return word(0);
    }
    int32_t prefix() const
    {
        return word(4);
    }
    int32_t suffix() const
    {
        return word(8);
    }
};

static Patch make_patch(const std::string &base, const std::string &target, int tail)
{
    vemo_stream *out = vemo_create_buffer(0);
    int n = generate_patch((const uint8_t *)base.data(), (int)base.size(),
                           (const uint8_t *)target.data(), (int)target.size(), tail, out);
    Patch p;
    // generate_patch's return value must equal the number of bytes it appended to out.
    EXPECT_EQ(n, out->size);
    p.bytes = text_of(out);
    vemo_destroy_buffer(out);
    return p;
}

static std::string apply_to(const std::string &base, const Patch &p)
{
    // A refused patch yields null, which text_of turns into "<null>".
    vemo_stream *r = apply_patch((const uint8_t *)base.data(), (int)base.size(),
                                 (const uint8_t *)p.bytes.data(), (int)p.bytes.size());
    std::string s = text_of(r);
    vemo_destroy_buffer(r);
    return s;
}

// Every patch, whatever the case, must keep prefix and suffix non-negative with their sum at most
// the body length, and must rebuild the target exactly from the base. For "aaaa" to "aaaaa" the
// shared prefix and suffix could each be 4, so the suffix must shrink until the sum fits.
TEST(UndoPatch, RebuildsTargetWithSaneHeader)
{
    struct Case {
        const char *what;
        std::string base, target;
        int tail;
    };
    const Case cases[] = {
        {"same", "hello", "hello", 0},
        {"one byte changed", "hello world", "hello_world", 0},
        {"insert in the middle", "abcdef", "abcXYdef", 0},
        {"delete in the middle", "abcXYdef", "abcdef", 0},
        {"append", "abc", "abcdef", 0},
        {"truncate", "abcdef", "abc", 0},
        {"from empty", "", "abc", 0},
        {"to empty", "abc", "", 0},
        // Prefix and suffix would overlap: the suffix must give way.
        {"repeated byte grows", "aaaa", "aaaaa", 0},
        {"repeated byte shrinks", "aaaaa", "aaaa", 0},
        {"shared ends overlap", "abab", "ab", 0},
        {"one of two", "aa", "a", 0},
        {"tail only changes", "text\x01\x02\x03\x04", "text\x05\x06\x07\x08", 4},
        {"body and tail change", "ab\0cd1234", "aXb\0cd5678", 4},
        {"body empty on both sides", "1234", "5678", 4},
        // A state shorter than the tail still comes back whole.
        {"target shorter than the tail", "abcdefgh", "ab", 4},
        {"base shorter than the tail", "ab", "abcdefgh", 4},
    };
    for (const Case &c : cases) {
        Patch p = make_patch(c.base, c.target, c.tail);
        ASSERT_GE(p.bytes.size(), 16u) << c.what;
        // Negative when the base is shorter than the tail, for example "ab" with tail 4 gives -2;
        // the second bound is then skipped.
        int base_body = (int)c.base.size() - c.tail;
        int body = p.body();
        EXPECT_GE(p.prefix(), 0) << c.what;
        EXPECT_GE(p.suffix(), 0) << c.what;
        EXPECT_LE(p.prefix() + p.suffix(), body) << c.what;
        if (base_body >= 0 && (int)c.target.size() >= c.tail) {
            EXPECT_LE(p.prefix() + p.suffix(), base_body) << c.what;
        }
        EXPECT_EQ(apply_to(c.base, p), c.target) << c.what;
    }
}

// Base and target differ in one byte: 300 'x', then A or B, then 200 'y', then a 24-byte tail. The
// body is 501 with prefix 300 and suffix 200, leaving a middle of 1 byte, so a 1-byte bit map.
// Expected size: 12 header + 1 bit map + 1 literal 'B' + 24 tail + 4 trailing tail length = 42.
TEST(UndoPatch, SingleChangedByteStoresOneBitAndOneLiteral)
{
    const int tail = 24;
    std::string words(tail, '\x07');
    std::string base = std::string(300, 'x') + "A" + std::string(200, 'y') + words;
    std::string target = std::string(300, 'x') + "B" + std::string(200, 'y') + words;
    Patch p = make_patch(base, target, tail);
    int middle = p.body() - p.prefix() - p.suffix();
    int bit_bytes = (middle + 7) / 8;
    int set = 0;
    for (int j = 0; j < bit_bytes; j++)
        set += __builtin_popcount((uint8_t)p.bytes[12 + j]);
    EXPECT_EQ(p.body(), 501);
    EXPECT_EQ(p.prefix(), 300);
    EXPECT_EQ(set, 1);
    EXPECT_EQ((int)p.bytes.size(), 12 + bit_bytes + 1 + tail + 4);
    EXPECT_EQ(p.bytes[12 + bit_bytes], 'B');
    EXPECT_EQ(p.word((int)p.bytes.size() - 4), tail);
    EXPECT_EQ(apply_to(base, p), target);
}

TEST(UndoPatch, DamagedPatchesAreRefused)
{
    std::string base = "the quick brown fox", target = "the quack brown fix!";
    Patch good = make_patch(base, target, 2);
    ASSERT_EQ(apply_to(base, good), target);
    // Every truncation and a set of corrupted header words.
    for (size_t n = 0; n < good.bytes.size(); n++) {
        // Every proper prefix of a good patch must be refused, from the empty string up to one
        // byte short.
        Patch cut{good.bytes.substr(0, n)};
        EXPECT_EQ(apply_to(base, cut), "<null>") << "cut at " << n;
    }
    // Each value overwrites one header word in turn: negative, far too large, or beyond this
    // 19-byte base.
    const int32_t bad[] = {-1, 0x7fffffff, 1000, -100000};
    for (int field = 0; field < 3; field++) {
        for (int32_t v : bad) {
            Patch p = good;
            memcpy(&p.bytes[(size_t)field * 4], &v, 4);
            EXPECT_EQ(apply_to(base, p), "<null>") << "field " << field << " value " << v;
        }
    }
    // Applied to a base it was not made for, a patch cannot reach past it.
    std::mt19937 rng(3);
    for (int round = 0; round < 500; round++) {
        Patch p = good;
        p.bytes[rng() % p.bytes.size()] = (char)rng();
        std::string shorter = base.substr(0, rng() % base.size());
        apply_to(shorter, p);
        apply_to(base, p);
    }
}

class UndoStack : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        stack = vemo_create_undo_stack();
        ASSERT_NE(stack, nullptr);
    }
    void TearDown() override
    {
        vemo_destroy_undo_stack(stack);
    }
    int push(const std::string &s, int compare = 0)
    {
        // Returns 1 when the state was recorded as a change, 0 when it was the first state or
        // judged unchanged.
        return vemo_push_undo_state(state_of(s), stack, compare);
    }
    std::string undo()
    {
        return text_of(vemo_undo(stack));
    }
    std::string redo()
    {
        return text_of(vemo_redo(stack));
    }
    std::string current()
    {
        return text_of(stack->current);
    }
    vemo_undo_stack *stack = nullptr;
};

TEST_F(UndoStack, PushUndoRedoSequence)
{
    EXPECT_EQ(undo(), "<null>") << "nothing before the first state";
    EXPECT_EQ(push("one"), 0) << "the first state has nothing to undo to";
    EXPECT_EQ(undo(), "<null>");
    // The identical second "one" is dropped: the call returns 0 and the undo list stays empty.
    EXPECT_EQ(push("one"), 0) << "an unchanged state is dropped";
    EXPECT_EQ(stack->undo->size, 0);
    EXPECT_EQ(push("two"), 1);
    EXPECT_EQ(push("three"), 1);

    EXPECT_EQ(undo(), "two");
    EXPECT_EQ(stack->current->position, 0);
    EXPECT_GT(stack->last_patch->size, 0);
    EXPECT_EQ(redo(), "three");
    EXPECT_EQ(redo(), "<null>");
    EXPECT_EQ(current(), "three");
    EXPECT_EQ(undo(), "two");
    EXPECT_EQ(undo(), "one");
    EXPECT_EQ(undo(), "<null>");
    EXPECT_EQ(current(), "one");
    EXPECT_EQ(redo(), "two");

    // A new state after an undo ends the redo history.
    EXPECT_EQ(push("branch"), 1);
    // The push after undoing to "two" emptied the redo list, so "three" can no longer be reached.
    EXPECT_EQ(stack->redo->size, 0);
    EXPECT_EQ(redo(), "<null>");
    EXPECT_EQ(undo(), "two");
    EXPECT_EQ(undo(), "one");
    EXPECT_EQ(redo(), "two");
    EXPECT_EQ(redo(), "branch");
}

// With compare 3, "abcXYZ" has the same size and first three bytes as "abcdef", so it counts as
// unchanged and is dropped; compare 4 sees the difference, and a different size is a change
// whatever compare is.
TEST_F(UndoStack, CompareLengthLimitsTheEqualityTest)
{
    push("abcdef");
    EXPECT_EQ(push("abcXYZ", 3), 0) << "same size, same first three bytes";
    EXPECT_EQ(current(), "abcdef");
    EXPECT_EQ(push("abcXYZ", 4), 1);
    EXPECT_EQ(push("abcXYZ!", 3), 1) << "a different size is always a change";
    EXPECT_EQ(undo(), "abcXYZ");
    EXPECT_EQ(undo(), "abcdef");
}

TEST_F(UndoStack, ClearForgetsEverything)
{
    push("a");
    push("b");
    undo();
    vemo_clear_undo_stack(stack);
    EXPECT_EQ(undo(), "<null>");
    EXPECT_EQ(redo(), "<null>");
    EXPECT_EQ(push("c"), 0) << "after a clear the next state is the first";
    EXPECT_EQ(push("d"), 1);
    EXPECT_EQ(undo(), "c");
    EXPECT_EQ(undo(), "<null>");
}

TEST_F(UndoStack, StatesShorterThanTheTail)
{
    // A tail of 8 while the states run from empty to 12 bytes, so most states are shorter than the
    // tail; undo must walk back through all four and redo forward again.
    stack->tail_size = 8;
    const std::string states[] = {"", "ab", "abcdefghijkl", "abcdefgh", "x"};
    for (const std::string &s : states)
        push(s);
    for (int i = 3; i >= 0; i--)
        EXPECT_EQ(undo(), states[i]) << i;
    for (int i = 1; i < 5; i++)
        EXPECT_EQ(redo(), states[i]) << i;
}

// Random insertions, deletions and replacements with a changing tail, walked
// back to the start and forward again, then back and forth at random.
TEST_F(UndoStack, LongEditHistoriesWalkBothWays)
{
    const int tail = 24;
    stack->tail_size = tail;
    std::mt19937 rng(11);
    std::vector<std::string> states;
    std::string body = "function _update()\n  x+=1\nend\n";
    for (int step = 0; step < 150; step++) {
        // Each state is the body, a NUL, then 24 tail bytes of 0 to 3, so the tail changes at
        // every step while the body changes by one random edit.
        std::string words(tail, '\0');
        for (char &c : words)
            c = (char)(rng() % 4);
        states.push_back(body + '\0' + words);
        // at may equal the body size; erase there removes nothing, and std::string::erase clamps n
        // at the end.
        size_t at = body.empty() ? 0 : rng() % (body.size() + 1);
        size_t n = 1 + rng() % 6;
        switch (rng() % 4) {
        case 0:
            body.insert(at, std::string(n, (char)('a' + rng() % 26)));
            break;
        case 1:
            body.erase(at, n);
            break;
        case 2:
            // The replaced range is cut at the body's end, so a replacement near the end changes
            // fewer than n bytes.
            for (size_t i = at; i < at + n && i < body.size(); i++)
                body[i] = (char)('A' + rng() % 26);
            break;
        default:
            body.append(n, (char)rng());
            break;
        }
    }
    for (const std::string &s : states)
        push(s);
    int at = (int)states.size() - 1;
    ASSERT_EQ(current(), states[(size_t)at]);
    for (int i = at - 1; i >= 0; i--)
        ASSERT_EQ(undo(), states[(size_t)i]) << i;
    EXPECT_EQ(undo(), "<null>");
    for (int i = 1; i <= at; i++)
        ASSERT_EQ(redo(), states[(size_t)i]) << i;
    int pos = at;
    for (int step = 0; step < 300; step++) {
        // A random walk that never goes below state 0 or above the last, so every undo and redo
        // must land on a known state.
        if (rng() % 2 && pos > 0) {
            ASSERT_EQ(undo(), states[(size_t)--pos]);
        } else if (pos < at) {
            ASSERT_EQ(redo(), states[(size_t)++pos]);
        }
    }
}

TEST(UndoStackNull, NullArgumentsAreIgnored)
{
    vemo_destroy_undo_stack(nullptr);
    vemo_clear_undo_stack(nullptr);
    EXPECT_EQ(vemo_undo(nullptr), nullptr);
    EXPECT_EQ(vemo_redo(nullptr), nullptr);
    EXPECT_EQ(vemo_push_undo_state(nullptr, nullptr, 0), 0);
    // Ownership passes even when there is no stack: no leak.
    EXPECT_EQ(vemo_push_undo_state(state_of("x"), nullptr, 0), 0);
}
