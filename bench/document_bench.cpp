// Reading a saved document back (--diff's baseline): the time grows with the
// text, whatever its shape. Siblings beside a real document's fields, at
// 1 MB and 16 MB: the 16 MB case should take about 16 times as long, not
// 256.
#include <benchmark/benchmark.h>

#include <string>

#include "report/saved_document.h"

namespace {

std::string PaddedDocument(size_t bytes, const std::string& sibling)
{
    std::string text =
        "{\"format\": \"halvane-report\", \"formatVersion\": 2, "
        "\"fingerprints\": {\"pci\": 1, \"usb\": 2, \"machine\": 3}, \"devices\": [], \"pad\": [";
    while (text.size() + sibling.size() + 3 < bytes) text += sibling + ",";
    text += sibling + "]}";
    return text;
}

// mustRead: a refusal is an error of the benchmark.
void ReadPadded(benchmark::State& state, const std::string& sibling, bool mustRead)
{
    const std::string text = PaddedDocument(size_t(state.range(0)) << 20, sibling);
    for (auto _ : state) {
        SavedDocument document;
        std::string error;
        if (!ReadSavedDocument(text, document, error) && mustRead) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// About 40 bytes and two values each: 16 MB stays below the bound.
void BM_ReadDocumentSiblingObjects(benchmark::State& state)
{
    ReadPadded(state, "{\"name\": \"0123456789abcdefghijklmnopq\"}", true);
}
BENCHMARK(BM_ReadDocumentSiblingObjects)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

// Three bytes a value: 1 MB is read, 16 MB refused at the bound on values.
void BM_ReadDocumentEmptySiblings(benchmark::State& state)
{
    ReadPadded(state, "{}", false);
}
BENCHMARK(BM_ReadDocumentEmptySiblings)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
