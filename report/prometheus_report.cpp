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

void WritePrometheus(OutputSink& sink, const DeviceList& devices, const ScanFingerprints& fingerprints,
                     const ScanHealth& health)
{
    const bool read[2] = {health.pciRead, health.usbRead};  // by DeviceKind
    auto busRead = [&](DeviceKind bus) { return read[bus == DeviceKind::Pci ? 0 : 1]; };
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
    int withoutDriver[2] = {0, 0};
    for (size_t i = 0; i < devices.count; ++i) {
        const DeviceDetails d = devices.at(i);
        if (!busRead(d.bus)) continue;
        out += "halvane_device_info{" + Label("bus", BusLabel(d.bus)) + "," + Label("address", d.address.value_or("")) +
               "," + Label("vendor_id", HexText(d.vendorId, 4)) + "," + Label("device_id", HexText(d.deviceId, 4)) + "," +
               Label("vendor", d.vendorName.value_or("")) + "," + Label("device", d.deviceName.value_or("")) + "," +
               Label("class", d.classCode) + "," + Label("driver", d.driver) + "} 1\n";
        line();
        ++counts[{int(d.bus), d.classCode, d.className.value_or("")}];
        // Host, ISA and other PCI bridges work without a driver on Linux;
        // counting them would mark nearly every machine.
        const bool bridge = d.bus == DeviceKind::Pci && d.classCode.rfind("06", 0) == 0;
        if (!d.installed && !bridge) ++withoutDriver[d.bus == DeviceKind::Pci ? 0 : 1];
    }
    out += "# HELP halvane_devices Number of devices per bus and class.\n";
    out += "# TYPE halvane_devices gauge\n";
    for (const auto& [key, count] : counts) {
        out += "halvane_devices{" + Label("bus", BusLabel(DeviceKind(std::get<0>(key)))) + "," +
               Label("class", std::get<1>(key)) + "," + Label("class_name", std::get<2>(key)) + "} " +
               std::to_string(count) + "\n";
    }
    const DeviceKind buses[2] = {DeviceKind::Pci, DeviceKind::Usb};
    out += "# HELP halvane_devices_without_driver Devices without a bound driver (Linux; PCI bridges left out) or not "
           "completely installed (Windows), per bus.\n";
    out += "# TYPE halvane_devices_without_driver gauge\n";
    for (int i = 0; i < 2; ++i)
        if (read[i])
            out += "halvane_devices_without_driver{bus=\"" + std::string(BusLabel(buses[i])) + "\"} " +
                   std::to_string(withoutDriver[i]) + "\n";
    out += "# HELP halvane_bus_scan_success Whether the device list of the bus could be read (1) or not (0).\n";
    out += "# TYPE halvane_bus_scan_success gauge\n";
    for (int i = 0; i < 2; ++i)
        out += "halvane_bus_scan_success{bus=\"" + std::string(BusLabel(buses[i])) + "\"} " + (read[i] ? "1" : "0") + "\n";
    out += "# HELP halvane_scan_timestamp_seconds When the devices were scanned, in seconds since 1970.\n";
    out += "# TYPE halvane_scan_timestamp_seconds gauge\n";
    out += "halvane_scan_timestamp_seconds " + std::to_string(health.scanTime) + "\n";
    // Last, so that a reader sees a whole file by its final line.
    out += "# HELP halvane_fingerprint The hardware fingerprints (Adler-32 based, 0 to 4294967295).\n";
    out += "# TYPE halvane_fingerprint gauge\n";
    if (health.pciRead) out += "halvane_fingerprint{kind=\"pci\"} " + std::to_string(fingerprints.pciFingerprint) + "\n";
    if (health.usbRead) out += "halvane_fingerprint{kind=\"usb\"} " + std::to_string(fingerprints.usbFingerprint) + "\n";
    if (health.pciRead && health.usbRead)
        out += "halvane_fingerprint{kind=\"machine\"} " + std::to_string(fingerprints.machineFingerprint) + "\n";
    line();
}

std::string FormatPrometheus(const std::vector<DeviceDetails>& devices, const ScanFingerprints& fingerprints,
                             const ScanHealth& health)
{
    OutputSink out;
    WritePrometheus(out, ListOf(devices), fingerprints, health);
    return Collected(std::move(out));
}
