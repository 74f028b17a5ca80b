#include "report/prometheus_report.h"

#include <cstdio>
#include <map>
#include <tuple>

#include "catalogue/hex.h"
#include "text/terminal_safe.h"

namespace {

const char* BusLabel(DeviceKind kind)
{
    return kind == DeviceKind::Pci ? "pci" : "usb";
}

std::string Label(const char* name, const std::string& value)
{
    return std::string(name) + "=\"" + PrometheusLabelValue(value) + "\"";
}

}  // namespace

std::string PrometheusLabelValue(const std::string& text)
{
    // Made terminal-safe first: invalid bytes become \xNN instead of one
    // shared U+FFFD, so two devices never merge into one series.
    const std::string safe = TerminalSafe(text);
    std::string out;
    out.reserve(safe.size());
    for (char c : safe) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else out += c;
    }
    return out;
}

std::string FormatPrometheus(const std::vector<DeviceDetails>& devices, const ScanFingerprints& fingerprints)
{
    std::string out;
    out += "# HELP halvane_device_info A PCI or USB device present on this machine (value always 1).\n";
    out += "# TYPE halvane_device_info gauge\n";
    // Counts by bus, class code and class name, in a stable order.
    std::map<std::tuple<int, std::string, std::string>, int> counts;
    for (const DeviceDetails& d : devices) {
        out += "halvane_device_info{" + Label("bus", BusLabel(d.bus)) + "," + Label("address", d.address.value_or("")) +
               "," + Label("vendor_id", HexText(d.vendorId, 4)) + "," + Label("device_id", HexText(d.deviceId, 4)) + "," +
               Label("vendor", d.vendorName.value_or("")) + "," + Label("device", d.deviceName.value_or("")) + "," +
               Label("class", d.classCode) + "," + Label("driver", d.driver) + "} 1\n";
        ++counts[{int(d.bus), d.classCode, d.className.value_or("")}];
    }
    out += "# HELP halvane_devices Number of devices per bus and class.\n";
    out += "# TYPE halvane_devices gauge\n";
    for (const auto& [key, count] : counts) {
        out += "halvane_devices{" + Label("bus", BusLabel(DeviceKind(std::get<0>(key)))) + "," +
               Label("class", std::get<1>(key)) + "," + Label("class_name", std::get<2>(key)) + "} " +
               std::to_string(count) + "\n";
    }
    out += "# HELP halvane_fingerprint The hardware fingerprints (Adler-32 based, 0 to 4294967295).\n";
    out += "# TYPE halvane_fingerprint gauge\n";
    out += "halvane_fingerprint{kind=\"pci\"} " + std::to_string(fingerprints.pciFingerprint) + "\n";
    out += "halvane_fingerprint{kind=\"usb\"} " + std::to_string(fingerprints.usbFingerprint) + "\n";
    out += "halvane_fingerprint{kind=\"machine\"} " + std::to_string(fingerprints.machineFingerprint) + "\n";
    return out;
}
