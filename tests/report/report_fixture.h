// Inputs shared by the report tests: fixed texts, a fixed environment and
// registries filled by hand.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lang/texts/texts.h"
#include "report/report_content.h"

struct ReportFixture {
    DeviceRegistry pci{DeviceKind::Pci};
    DeviceRegistry usb{DeviceKind::Usb};
    ScanFingerprints fingerprints{};
    std::map<std::string, std::string> environment;
    bool withTexts = true;

    std::vector<ReportLine> Lines() const
    {
        ReportSources sources{};
        sources.appTitle = "Halvane v24.04";
        sources.registries[DeviceKind::Pci] = &pci;
        sources.registries[DeviceKind::Usb] = &usb;
        sources.fingerprints = &fingerprints;
        bool texts = withTexts;
        sources.text = [texts](int id) { return texts ? FindText(id, TextLanguage::English) : nullptr; };
        const auto* env = &environment;
        sources.environment = [env](const char* name) -> std::optional<std::string> {
            auto found = env->find(name);
            if (found == env->end()) return std::nullopt;
            return found->second;
        };
        return BuildReportLines(sources);
    }
};

// One PCI vendor with two devices, no USB; PROCESSOR_IDENTIFIER unset.
inline void FillPciTwoDevices(ReportFixture& f)
{
    f.environment = {{"COMPUTERNAME", "HOST-1"}, {"SYSTEMDRIVE", "C:"}, {"SYSTEMROOT", "C:\\Windows"},
                     {"NUMBER_OF_PROCESSORS", "2"}, {"PROCESSOR_ARCHITECTURE", "AMD64"}};
    f.pci.AddDevice(0x8086, 0x1237, true);
    f.pci.AddDevice(0x8086, 0x7000, true);
    f.fingerprints.pciFingerprint = 255;
    f.fingerprints.machineFingerprint = 0;
}
