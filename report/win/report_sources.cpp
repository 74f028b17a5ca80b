#include "report/win/report_sources.h"

#include <windows.h>

#include <cstring>

#include "report/device_details.h"
#include "report/json_report.h"
#include "report/prometheus_report.h"
#include "text/cp1252.h"

namespace {

// A variable's value in UTF-8, whatever the ANSI code page cannot hold.
std::optional<std::string> Utf8Environment(const char* name)
{
    std::wstring wideName(name, name + strlen(name));  // the six names are ASCII
    DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    size = GetEnvironmentVariableW(wideName.c_str(), &value[0], size);
    value.resize(size);
    int length = WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(value.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(length > 0 ? length : 0, '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(value.size()), &utf8[0], length, nullptr, nullptr);
    return utf8;
}

}  // namespace

std::string WindowsJsonReport(const ReportSources& sources)
{
    ReportSources utf8 = sources;
    utf8.environment = Utf8Environment;
    // The Windows tables hold names in code page 1252; the document is UTF-8.
    utf8.nameToUtf8 = Cp1252ToUtf8;
    return FormatJsonReport(utf8, RegistryDevices(sources.pciRegistry, sources.usbRegistry, Cp1252ToUtf8));
}

std::string WindowsPrometheusReport(const ReportSources& sources, const ScanHealth& health)
{
    return FormatPrometheus(RegistryDevices(sources.pciRegistry, sources.usbRegistry, Cp1252ToUtf8), *sources.fingerprints,
                            health);
}
