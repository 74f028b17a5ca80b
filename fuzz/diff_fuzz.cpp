// Arbitrary bytes as saved documents for the diff. A NUL byte splits the
// input into the older and the newer document; without one the input is
// compared with itself. Beyond "no crash, no sanitizer report", what the
// reader accepts must hold up: a document is equal to itself, the diff
// counts what it lists, and its JSON is JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "report/hardware_diff.h"

namespace {

void Check(bool holds)
{
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    SavedDocument before, after;
    std::string error;
    if (!ReadSavedDocument(input.substr(0, split), before, error)) {
        Check(!error.empty());
        return 0;
    }
    if (split == std::string::npos) after = before;
    else if (!ReadSavedDocument(input.substr(split + 1), after, error)) return 0;

    const HardwareDiff diff = CompareDocuments(before, after);
    Check(diff.added + diff.removed + diff.changed == diff.entries.size());
    if (split == std::string::npos) Check(!HardwareDiffers(diff));
    const std::string text = FormatDiffText(diff, "\n");
    Check(!text.empty() && text.back() == '\n');
    Check(nlohmann::json::accept(FormatDiffJson(diff, "a", "b")));
    return 0;
}
