#include "report/prometheus_report.h"

#include <cstdio>
#include <map>
#include <tuple>
#include <utility>

#include "catalogue/hex.h"
#include "report/device_fields.h"
#include "text/terminal_safe.h"

namespace {

const char* BusLabel(DeviceKind kind)
{
    return BusOf(kind).label;
}

std::string Label(const char* name, const std::string& value)
{
    return std::string(name) + "=\"" + PrometheusLabelValue(value) + "\"";
}

// The labels the field table gives a device: all of them on its info
// series; on the health series only those that name it (bounded, no names).
std::string DeviceLabels(const NamedDevice& d, bool healthSeries)
{
    std::string labels;
    for (const DeviceFieldRow& row : DeviceFieldTable()) {
        if (!row.label || (healthSeries && !row.healthLabel)) continue;
        const std::string value = row.type == FieldType::Bus ? std::string(BusLabel(d.bus)) : PlainValue(row, d);
        labels += (labels.empty() ? "" : ",") + Label(row.label, value);
    }
    return labels;
}

// A link speed as a number of GT/s ("2.5" of "2.5GT/s"); empty when the
// text is not of that form.
std::string SpeedGts(const std::string& speed)
{
    const size_t unit = speed.size() < 5 ? std::string::npos : speed.size() - 4;
    if (unit == std::string::npos || speed.compare(unit, 4, "GT/s") != 0) return std::string();
    const std::string number = speed.substr(0, unit);
    const size_t dot = number.find('.');
    if (number.find_first_not_of("0123456789.") != std::string::npos || number[0] == '.' || number.back() == '.' ||
        (dot != std::string::npos && number.find('.', dot + 1) != std::string::npos))
        return std::string();
    return number;
}

// The health series of the devices, one family each, gathered while the
// devices are listed and written after the scan's own series.
struct HealthFamily {
    const char* name;
    const char* type;
    const char* help;
    std::string series;
};
enum HealthFamilyIndex { LinkSpeedFamily, LinkWidthFamily, NarrowedFamily, AerFamily, BelowFamily, PeerFamily, ProblemFamily,
                         HealthFamilies };

void GatherHealth(const NamedDevice& d, HealthFamily* families)
{
    const DeviceHealth& h = d.health;
    const std::string labels = DeviceLabels(d, true);
    auto add = [&](HealthFamilyIndex family, const std::string& extra, const std::string& value) {
        families[family].series += std::string(families[family].name) + "{" + labels + extra + "} " + value + "\n";
    };
    const std::pair<const char*, const std::optional<std::string>*> speeds[] = {
        {"current", &h.link.speed}, {"max", &h.link.maxSpeed}, {"port_max", &h.port.maxSpeed}};
    for (const auto& [kind, speed] : speeds)
        if (const std::string gts = SpeedGts(speed->value_or("")); !gts.empty()) add(LinkSpeedFamily, ",kind=\"" + std::string(kind) + "\"", gts);
    const std::pair<const char*, std::optional<uint32_t>> widths[] = {
        {"current", h.link.width}, {"max", h.link.maxWidth}, {"port_max", h.port.maxWidth}};
    for (const auto& [kind, width] : widths)
        if (width) add(LinkWidthFamily, ",kind=\"" + std::string(kind) + "\"", std::to_string(*width));
    if (LinkJudged(h)) add(NarrowedFamily, "", LinkNarrowed(h) ? "1" : "0");
    static const char* const severities[AerKinds] = {"correctable", "nonfatal", "fatal"};
    for (int kind = 0; kind < AerKinds; ++kind)
        if (h.aer[kind]) add(AerFamily, ",severity=\"" + std::string(severities[kind]) + "\"", std::to_string(*h.aer[kind]));
    if (d.bus == DeviceKind::Usb && CapabilityJudged(h)) add(BelowFamily, "", BelowCapability(h, d.speed) ? "1" : "0");
    if (h.portPeer) add(PeerFamily, "", *h.portPeer == UsbPortPeer::Peer ? "1" : "0");
    if (h.problemCode && *h.problemCode != 0) add(ProblemFamily, "", std::to_string(*h.problemCode));
}

}  // namespace

std::string PrometheusLabelValue(const std::string& text)
{
    // Made terminal-safe first: invalid bytes become \xNN instead of one
    // shared U+FFFD, so two devices never merge into one series. The text's
    // own backslashes are doubled before, so that a byte 0xFF (\xff) and the
    // four characters \xff stay two values.
    std::string own;
    own.reserve(text.size());
    for (char c : text) {
        if (c == '\\') own += '\\';
        own += c;
    }
    const std::string safe = TerminalSafe(own);
    std::string out;
    out.reserve(safe.size());
    for (char c : safe) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else out += c;
    }
    return out;
}

// The health families in the order written, each without series yet.
static std::vector<HealthFamily> NewHealthFamilies()
{
    return {
        {"halvane_pcie_link_speed_gts", "gauge",
         "PCI Express link speed in GT/s: the current one, the device's maximum and its port's maximum (kind).", {}},
        {"halvane_pcie_link_width", "gauge",
         "PCI Express link width in lanes: the current one, the device's maximum and its port's maximum (kind).", {}},
        {"halvane_pcie_link_narrowed", "gauge",
         "Whether the link runs narrower than both the device and its port allow (1) or not (0); only links whose "
         "three widths are known.", {}},
        {"halvane_pcie_aer_errors_total", "counter",
         "PCI Express AER errors the device reported since the system started, by severity.", {}},
        {"halvane_usb_below_capability", "gauge",
         "Whether a USB 3 device runs at 480M or less (1) or not (0); only devices whose USB version is known.", {}},
        {"halvane_usb_port_could_do_better", "gauge",
         "For a USB device below its capability: whether its port has a SuperSpeed peer (1: cable, connector or "
         "device) or is USB 2 only (0).", {}},
        {"halvane_device_problem_code", "gauge",
         "Windows: the device manager's problem code of a device that has one (22: disabled by its user).", {}},
    };
}

// What sanitized metrics leave out, one series each; nothing when whole.
static std::string SanitizedSeries(const std::vector<std::string>& leftOut)
{
    if (leftOut.empty()) return std::string();
    std::string out = "# HELP halvane_sanitized What these sanitized metrics leave out wherever it would appear "
                      "(left_out), one series each (value always 1).\n";
    out += "# TYPE halvane_sanitized gauge\n";
    for (const std::string& name : leftOut) out += "halvane_sanitized{" + Label("left_out", name) + "} 1\n";
    return out;
}

// A count per bus, for each bus that was read.
static std::string PerBusSeries(const char* name, const ScanHealth& health, const PerBus<int>& counts)
{
    std::string out;
    for (const BusRow& bus : BusTable)
        if (health.read[bus.kind])
            out += std::string(name) + "{bus=\"" + bus.label + "\"} " + std::to_string(counts[bus.kind]) + "\n";
    return out;
}

// What the metrics say of the scan itself: devices without a driver, which
// buses were read, when.
static std::string ScanSeries(const ScanHealth& health, const PerBus<int>& withoutDriver)
{
    std::string out = "# HELP halvane_devices_without_driver Devices without a bound driver (Linux; PCI bridges left "
                      "out) or not completely installed (Windows), per bus.\n";
    out += "# TYPE halvane_devices_without_driver gauge\n";
    out += PerBusSeries("halvane_devices_without_driver", health, withoutDriver);
    out += "# HELP halvane_bus_scan_success Whether the device list of the bus could be read (1) or not (0).\n";
    out += "# TYPE halvane_bus_scan_success gauge\n";
    for (const BusRow& bus : BusTable)
        out += "halvane_bus_scan_success{bus=\"" + std::string(bus.label) + "\"} " + (health.read[bus.kind] ? "1" : "0") + "\n";
    out += "# HELP halvane_scan_timestamp_seconds When the devices were scanned, in seconds since 1970.\n";
    out += "# TYPE halvane_scan_timestamp_seconds gauge\n";
    out += "halvane_scan_timestamp_seconds " + std::to_string(health.scanTime) + "\n";
    return out;
}

void WritePrometheus(OutputSink& sink, const DeviceList& devices, const ScanFingerprints& fingerprints,
                     const ScanHealth& health, const std::vector<std::string>& leftOut)
{
    std::string out;
    // Each series is built as one line, then handed to the sink.
    auto line = [&] {
        Put(sink, out);
        out.clear();
    };
    out += "# HELP halvane_device_info A PCI or USB device present on this machine (value always 1).\n";
    out += "# TYPE halvane_device_info gauge\n";
    // Counts by bus, class code and class name, in a stable order.
    std::map<std::tuple<int, std::string, std::string>, int> counts;
    PerBus<int> withoutDriver, withFault;
    std::vector<HealthFamily> families = NewHealthFamilies();
    for (size_t i = 0; i < devices.count; ++i) {
        const NamedDevice d = devices.at(i);
        if (!health.read[d.bus]) continue;
        const std::string classCode = ClassCodeText(d).value_or("");
        out += "halvane_device_info{" + DeviceLabels(d, false) + "} 1\n";
        line();
        ++counts[{int(d.bus), classCode, d.names.className.value_or("")}];
        // Host, ISA and other PCI bridges work without a driver on Linux;
        // counting them would mark nearly every machine.
        const bool bridge = d.bus == DeviceKind::Pci && d.classCode && (*d.classCode >> 16) == 0x06;
        if (!d.installed && !bridge) ++withoutDriver[d.bus];
        if (HealthFault(d.health, d.speed)) ++withFault[d.bus];
        GatherHealth(d, families.data());
    }
    out += "# HELP halvane_devices Number of devices per bus and class.\n";
    out += "# TYPE halvane_devices gauge\n";
    for (const auto& [key, count] : counts) {
        out += "halvane_devices{" + Label("bus", BusLabel(DeviceKind(std::get<0>(key)))) + "," +
               Label("class", std::get<1>(key)) + "," + Label("class_name", std::get<2>(key)) + "} " +
               std::to_string(count) + "\n";
    }
    out += ScanSeries(health, withoutDriver);
    out += SanitizedSeries(leftOut);
    line();
    // A family without a series is left out (a machine without PCI Express
    // or USB 3 devices); the fault counts are there for each bus read.
    for (HealthFamily& family : families) {
        if (family.series.empty()) continue;
        out += std::string("# HELP ") + family.name + " " + family.help + "\n";
        out += std::string("# TYPE ") + family.name + " " + family.type + "\n";
        Put(sink, out);
        out.clear();
        Put(sink, family.series);
        family.series.clear();
    }
    if (health.read.Any([](bool read) { return read; })) {
        out += "# HELP halvane_devices_with_fault Devices with a narrowed link, below their USB capability or with a "
               "problem code other than 22 (disabled), per bus.\n";
        out += "# TYPE halvane_devices_with_fault gauge\n";
        out += PerBusSeries("halvane_devices_with_fault", health, withFault);
    }
    // Last, so that a reader sees a whole file by its final line.
    out += "# HELP halvane_fingerprint The hardware fingerprints (Adler-32 based, 0 to 4294967295).\n";
    out += "# TYPE halvane_fingerprint gauge\n";
    for (const BusRow& bus : BusTable)
        if (health.read[bus.kind])
            out += "halvane_fingerprint{kind=\"" + std::string(bus.label) + "\"} " +
                   std::to_string(BusFingerprint(fingerprints, bus.kind)) + "\n";
    if (health.read.All([](bool read) { return read; }))
        out += "halvane_fingerprint{kind=\"machine\"} " + std::to_string(fingerprints.machineFingerprint) + "\n";
    line();
}

std::string FormatPrometheus(const std::vector<NamedDevice>& devices, const ScanFingerprints& fingerprints,
                             const ScanHealth& health, const std::vector<std::string>& leftOut)
{
    OutputSink out;
    WritePrometheus(out, ListOf(devices), fingerprints, health, leftOut);
    return Collected(std::move(out));
}
