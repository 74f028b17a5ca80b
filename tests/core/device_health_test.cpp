// The health verdicts every output shares: when a link can be judged and
// whether it narrowed, when a USB device runs below its capability, and
// which problem codes count as a fault.
#include <gtest/gtest.h>

#include "discovery/device_health.h"

namespace {

// A width of 0 is one not known.
std::optional<uint32_t> Width(uint32_t lanes)
{
    if (lanes == 0) return std::nullopt;
    return lanes;
}

DeviceHealth Link(uint32_t width, uint32_t maxWidth, uint32_t portMaxWidth, const char* speed = "16GT/s")
{
    DeviceHealth h;
    h.link = {speed, "16GT/s", Width(width), Width(maxWidth)};
    h.port = {"16GT/s", "16GT/s", Width(portMaxWidth), Width(portMaxWidth)};
    return h;
}

// A link is judged only with all three widths; narrowed is then "below the
// smaller maximum", never "slower".
TEST(DeviceHealth, LinkJudgedOnlyWithAllThreeWidths)
{
    struct Case {
        const char* what;
        DeviceHealth health;
        bool judged, narrowed;
    } const cases[] = {
        {"narrower than both ends", Link(4, 16, 16), true, true},
        {"as wide as both allow", Link(16, 16, 16), true, false},
        {"the slot limits the width", Link(4, 16, 4), true, false},
        {"the device limits the width", Link(4, 4, 16), true, false},
        {"narrower than the slot's limit", Link(2, 16, 4), true, true},
        {"speed lowered at idle", Link(16, 16, 16, "2.5GT/s"), true, false},
        {"port's width not known", Link(4, 16, 0), false, false},
        {"current width not known", Link(0, 16, 16), false, false},
        {"device's maximum not known", Link(4, 0, 16), false, false},
        {"no link at all", DeviceHealth{}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LinkJudged(c.health), c.judged);
        EXPECT_EQ(LinkNarrowed(c.health), c.narrowed);
    }
}

// What the per-bus fault counts count: a narrowed link, a USB device below
// its capability, a problem code other than none and "disabled".
TEST(DeviceHealth, FaultsAndProblemCodes)
{
    DeviceHealth usb3;
    usb3.usbVersion = "3.20";
    auto coded = [](std::optional<uint32_t> code) {
        DeviceHealth h;
        h.problemCode = code;
        return h;
    };
    struct Case {
        const char* what;
        DeviceHealth health;
        const char* speed;
        bool problem, fault;
    } const cases[] = {
        {"nothing known", DeviceHealth{}, "", false, false},
        {"problem code not known", coded(std::nullopt), "", false, false},
        {"problem code 0", coded(0), "", false, false},
        {"disabled by the user", coded(ProblemDisabled), "", false, false},
        {"driver failed (43)", coded(43), "", true, true},
        {"not started (10)", coded(10), "", true, true},
        {"narrowed link", Link(4, 16, 16), "", false, true},
        {"link not judged", Link(4, 16, 0), "", false, false},
        {"USB 3 at 480M", usb3, "480", false, true},
        {"USB 3 at 5000M", usb3, "5000", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ProblemFault(c.health), c.problem);
        EXPECT_EQ(HealthFault(c.health, c.speed), c.fault);
    }
}

}  // namespace
