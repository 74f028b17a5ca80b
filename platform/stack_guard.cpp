// The stack protector's guard and failure handler for every program and
// library built here, in place of gcc's libssp. libssp fills the guard with
// CryptAcquireContext and CryptGenRandom, which load the RSA provider and
// its crypto libraries (rsaenh, crypt32, bcrypt) into the process and drop
// them again, once for each module that has protected functions: under Wine
// about 10 ms per module on every start. RtlGenRandom (advapi32, which every
// program here loads anyway) gives the same random bytes without a provider.
//
// Built without the protector: the constructor changes the guard, and a
// protected frame around the change would then fail its own check.
#include <windows.h>
#include <ntsecapi.h>

extern "C" {

// Read by every protected function on entry and compared on return.
void* __stack_chk_guard;

// A protected frame found its copy of the guard overwritten: the stack is no
// longer to be trusted, so the process ends at once, saying why on its
// standard error when it has one, with the status Windows gives an overrun.
__attribute__((noreturn)) void __stack_chk_fail()
{
    static const char Message[] = "*** stack smashing detected ***: terminated\n";
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (error && error != INVALID_HANDLE_VALUE) WriteFile(error, Message, sizeof Message - 1, &written, nullptr);
    TerminateProcess(GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
    __builtin_trap();
}

}  // extern "C"

namespace {

// Before the C++ constructors (priority 101 is the first an application may
// use), as libssp's own setup runs.
__attribute__((constructor(101))) void SetStackGuard()
{
    void* guard = nullptr;
    if (!RtlGenRandom(&guard, sizeof guard) || !guard) {
        // No random bytes: what changes from one start to the next.
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        guard = reinterpret_cast<void*>(static_cast<UINT_PTR>(counter.QuadPart) ^ GetCurrentProcessId() ^
                                        (reinterpret_cast<UINT_PTR>(&guard) << 16) ^ 0x2f6b5a3c);
    }
    __stack_chk_guard = guard;
}

}  // namespace
