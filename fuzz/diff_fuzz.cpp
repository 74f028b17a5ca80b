// Arbitrary bytes as saved documents for the diff. A NUL byte splits the
// input into the older and the newer document; without one the input is
// compared with a small document of ours both ways. Beyond "no crash, no
// sanitizer report", what the reader accepts must hold up: a document is
// equal to itself, and the diff's JSON is JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "report/hardware_diff.h"

namespace {

const char Ours[] =
    R"({"format": "halvane-report", "formatVersion": 2, "fingerprints": {"pci": 1, "usb": 2, "machine": 3},)"
    R"( "devices": [{"bus": "PCI", "address": "0000:00:00.0", "vendorId": 32902, "deviceId": 4663, "vendorName": "Intel",)"
    R"( "deviceName": null, "revision": "02", "driver": "x", "speedMbps": null, "installed": true}]})";

void Check(bool holds)
{
    if (!holds) std::abort();
}

void Diff(const std::string& before, const std::string& after)
{
    for (bool json : {false, true}) {
        std::string output, error;
        const int status = DiffDocuments("a", before, "b", after, json, "\n", output, error);
        Check(status == 0 || status == 1 || status == 3);
        Check((status == 1) == !error.empty());
        if (json && status != 1) Check(nlohmann::json::accept(output));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    if (split != std::string::npos) {
        Diff(input.substr(0, split), input.substr(split + 1));
    } else {
        Diff(input, Ours);
        Diff(Ours, input);
    }
    // A document the reader takes is equal to itself.
    const std::string& one = split == std::string::npos ? input : input.substr(0, split);
    SavedDocument document;
    std::string error;
    if (ReadSavedDocument(one, document, error)) {
        std::string output;
        Check(DiffDocuments("a", one, "b", one, false, "\n", output, error) == 0);
    }
    return 0;
}
