// The Windows link speeds in the Linux spelling, and which device of a pair
// the documents show.
#include <gtest/gtest.h>

#include "discovery/pair_health.h"

namespace {

TEST(PcieGenerationSpeed, GenerationsAndUnknownNumbers)
{
    const struct {
        uint32_t generation;
        std::optional<std::string> speed;
    } cases[] = {{0, std::nullopt}, {1, "2.5GT/s"}, {2, "5GT/s"}, {3, "8GT/s"}, {4, "16GT/s"},
                 {5, "32GT/s"}, {6, "64GT/s"}, {7, std::nullopt}, {0xFFFFFFFF, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(PcieGenerationSpeed(c.generation), c.speed) << c.generation;
}

DeviceHealth Health(std::optional<uint32_t> problem, uint32_t width = 0, uint32_t maxWidth = 0, uint32_t portMax = 0)
{
    DeviceHealth health;
    health.problemCode = problem;
    // 0: not known.
    if (width) health.link.width = width;
    if (maxWidth) health.link.maxWidth = maxWidth;
    if (portMax) health.port.maxWidth = portMax;
    return health;
}

TEST(PairTakesHealth, AFaultyTwinIsNotHiddenAndTheFirstFaultStays)
{
    struct Case {
        const char* name;
        std::vector<DeviceHealth> devices;  // in listing order
        size_t shown;                       // the one the pair shows
    };
    const Case cases[] = {
        {"one device", {Health(0)}, 0},
        {"sound twins: the first", {Health(0, 16, 16, 16), Health(0, 16, 16, 16)}, 0},
        {"a later problem code", {Health(0), Health(43)}, 1},
        {"the first problem stays", {Health(28), Health(43)}, 0},
        {"a disabled twin is no fault", {Health(0), Health(22)}, 0},
        {"a fault after a disabled one", {Health(22), Health(43)}, 1},
        {"a later narrowed link", {Health(0, 16, 16, 16), Health(0, 4, 16, 16)}, 1},
        {"a link not judged is no fault", {Health(0, 16, 16, 16), Health(0, 4, 16, 0)}, 0},
        {"nothing told is no fault", {Health(std::nullopt), Health(0)}, 0},
        {"a sound later one never replaces", {Health(10), Health(0), Health(0, 4, 16, 16)}, 0},
    };
    for (const Case& c : cases) {
        // The pair's health as the devices come, in listing order.
        const DeviceHealth* shown = &c.devices[0];
        for (const DeviceHealth& device : c.devices)
            if (PairTakesHealth(*shown, device)) shown = &device;
        const DeviceHealth& want = c.devices[c.shown];
        EXPECT_EQ(shown->problemCode, want.problemCode) << c.name;
        EXPECT_EQ(shown->link.width, want.link.width) << c.name;
        EXPECT_EQ(shown->port.maxWidth, want.port.maxWidth) << c.name;
    }
}

}  // namespace
