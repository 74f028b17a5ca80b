// The stack protector's guard of every module built here
// (platform/stack_guard.cpp): set before main and checked, a frame whose
// guard was overwritten ending the process with the overrun status and
// saying so. That libssp's setup is gone from the program and the support
// library pe_check.sh checks in their imports.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

extern "C" void* __stack_chk_guard;

namespace {

// count bytes into a 16-byte buffer on this frame: beyond 16 they reach the
// copy of the guard the protector puts after it.
__attribute__((noinline)) void FillBuffer(size_t count)
{
    char buffer[16];
    volatile size_t length = count;
    memset(buffer, 'x', length);
    asm volatile("" : : "r"(buffer) : "memory");
}

TEST(StackGuard, SetBeforeMain)
{
    EXPECT_NE(__stack_chk_guard, nullptr);
}

TEST(StackGuard, IntactFrameReturns)
{
    FillBuffer(sizeof(char[16]));
}

TEST(StackGuard, SmashedFrameEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FillBuffer(64), [](int status) { return static_cast<DWORD>(status) == STATUS_STACK_BUFFER_OVERRUN; },
                "stack smashing detected");
}

}  // namespace
