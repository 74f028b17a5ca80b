// Bytes on their way to a file or stream: gathered in one growing buffer and
// handed on in large blocks, so that a renderer writes piece by piece instead
// of building its whole document in memory first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

struct OutputSink {
    std::string buffer;
    // Where full blocks go (true when all of them were taken, else errno
    // says why). Null keeps every byte in buffer: a document made whole in
    // memory, as the Windows program's files and the tests want it.
    bool (*flush)(void* target, const char* bytes, size_t size) = nullptr;
    void* target = nullptr;
    // A block could not be handed on: later bytes are dropped, and error
    // holds the errno of the failure.
    bool failed = false;
    int error = 0;
};

// Blocks are handed on once the buffer holds this much.
constexpr size_t OutputBlockSize = 64 * 1024;

// Hands the buffer's bytes to the sink's target now (nothing without one).
void FlushOutput(OutputSink& out);
// The last bytes handed on; false when any block could not be.
bool FinishOutput(OutputSink& out);

inline void Put(OutputSink& out, const char* bytes, size_t size)
{
    out.buffer.append(bytes, size);
    if (out.flush && out.buffer.size() >= OutputBlockSize) FlushOutput(out);
}
inline void Put(OutputSink& out, const std::string& text) { Put(out, text.data(), text.size()); }
inline void Put(OutputSink& out, const char* text) { Put(out, text, std::strlen(text)); }
inline void Put(OutputSink& out, char c)
{
    out.buffer += c;
    if (out.flush && out.buffer.size() >= OutputBlockSize) FlushOutput(out);
}

// Lower-case hexadecimal digits, zero-padded to at least minDigits (at most 8).
void PutHex(OutputSink& out, uint32_t value, int minDigits);
// Decimal digits of value.
void PutDecimal(OutputSink& out, unsigned long long value);

// What a renderer put into a sink without a target.
inline std::string Collected(OutputSink&& out) { return std::move(out.buffer); }
