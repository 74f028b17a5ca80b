/*
 * Flushes and formats numbers for OutputSink. Put appends bytes and calls FlushOutput once a block
 * fills. FinishOutput flushes what remains and reports whether every block was taken.
 */
#include "text/output_sink.h"

#include <cerrno>

#include "catalogue/hex.h"

void FlushOutput(OutputSink& out)
{
    if (!out.flush || out.buffer.empty()) return;
    if (!out.failed) {
        // errno is cleared first, so a flush that fails without setting it reports EIO and not a
        // stale value.
        errno = 0;
        if (!out.flush(out.target, out.buffer.data(), out.buffer.size())) {
            out.failed = true;
            out.error = errno ? errno : EIO;
        }
    }
    // The buffer is cleared even after a failure, so dropped bytes do not pile up.
    out.buffer.clear();
}

bool FinishOutput(OutputSink& out)
{
    FlushOutput(out);
    return !out.failed;
}

void PutHex(OutputSink& out, uint32_t value, int minDigits)
{
    char digits[9];
    Put(out, digits, FormatHex(value, minDigits, digits));
}

void PutDecimal(OutputSink& out, unsigned long long value)
{
    char digits[24];
    char* at = digits + sizeof digits;
    do {
        *--at = char('0' + value % 10);
        value /= 10;
    } while (value);
    Put(out, at, size_t(digits + sizeof digits - at));
}
