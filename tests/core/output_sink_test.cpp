// The buffered output the renderers write into: blocks handed on whole and
// in order, a failure kept with its cause, numbers as printf writes them.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "text/output_sink.h"

namespace {

struct Received {
    std::vector<std::string> blocks;
    int failAt = -1;  // the call that fails with ENOSPC, or none
};

bool Receive(void* target, const char* bytes, size_t size)
{
    Received& r = *static_cast<Received*>(target);
    if (int(r.blocks.size()) == r.failAt) {
        errno = ENOSPC;
        return false;
    }
    r.blocks.emplace_back(bytes, size);
    return true;
}

OutputSink SinkTo(Received& received)
{
    OutputSink out;
    out.flush = Receive;
    out.target = &received;
    return out;
}

// Pieces of every size from 1 to 600 bytes, each byte telling where it is.
std::string Pieces(OutputSink& out, size_t total)
{
    std::string expected;
    for (size_t size = 1; expected.size() < total; size = size % 600 + 1) {
        std::string piece;
        for (size_t i = 0; i < size; ++i) piece += char('a' + (expected.size() + i) % 26);
        if (size == 1) Put(out, piece[0]);
        else Put(out, piece);
        expected += piece;
    }
    return expected;
}

TEST(OutputSink, HandsOnLargeBlocksInOrderAndKeepsNothing)
{
    Received received;
    OutputSink out = SinkTo(received);
    const std::string expected = Pieces(out, 5 * OutputBlockSize + 123);
    EXPECT_LT(out.buffer.size(), OutputBlockSize + 600) << "the buffer never holds much more than a block";
    ASSERT_TRUE(FinishOutput(out));
    EXPECT_TRUE(out.buffer.empty());
    ASSERT_GE(received.blocks.size(), 5u);
    std::string joined;
    for (size_t i = 0; i < received.blocks.size(); ++i) {
        if (i + 1 < received.blocks.size()) {
            EXPECT_GE(received.blocks[i].size(), OutputBlockSize) << "block " << i;
        }
        joined += received.blocks[i];
    }
    EXPECT_EQ(joined, expected);
}

TEST(OutputSink, WithoutTargetKeepsTheWholeDocument)
{
    OutputSink out;
    const std::string expected = Pieces(out, 3 * OutputBlockSize);
    EXPECT_TRUE(FinishOutput(out));
    EXPECT_EQ(Collected(std::move(out)), expected);
}

TEST(OutputSink, AFailedBlockEndsTheOutputWithItsCause)
{
    for (int failAt : {0, 2}) {
        SCOPED_TRACE(failAt);
        Received received;
        received.failAt = failAt;
        OutputSink out = SinkTo(received);
        Pieces(out, 4 * OutputBlockSize);
        Put(out, "after the failure");
        EXPECT_FALSE(FinishOutput(out));
        EXPECT_TRUE(out.failed);
        EXPECT_EQ(out.error, ENOSPC);
        EXPECT_EQ(int(received.blocks.size()), failAt) << "nothing is handed on after a failure";
        EXPECT_TRUE(out.buffer.empty()) << "dropped bytes are not gathered either";
    }
}

TEST(OutputSink, NumbersAsPrintfWritesThem)
{
    struct Case {
        unsigned long long value;
        const char* decimal;
    };
    const Case decimals[] = {{0, "0"}, {7, "7"}, {10, "10"}, {4294967295u, "4294967295"},
                             {ULLONG_MAX, "18446744073709551615"}};
    for (const Case& c : decimals) {
        OutputSink out;
        PutDecimal(out, c.value);
        EXPECT_EQ(out.buffer, c.decimal);
    }
    struct HexCase {
        uint32_t value;
        int digits;
        const char* hex;
    };
    const HexCase hexes[] = {{0, 1, "0"},          {0, 4, "0000"},  {0xabc, 2, "abc"},
                             {0x1af4, 4, "1af4"},  {0x12, 4, "0012"}, {0xffffffff, 1, "ffffffff"}};
    for (const HexCase& c : hexes) {
        OutputSink out;
        PutHex(out, c.value, c.digits);
        EXPECT_EQ(out.buffer, c.hex);
    }
}

}  // namespace
