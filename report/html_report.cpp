#include "report/html_report.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <vector>

#include "catalogue/hex.h"
#include "catalogue/id_lists.h"
#include "halvane_version.h"
#include "html_assets.h"
#include "lang/texts/text_ids.h"
#include "report/device_fields.h"
#include "text/terminal_safe.h"

namespace {

// text into out with & < > " ' as character references, so it stands as
// text in an element or a quoted attribute; runs without them are handed
// on whole.
void PutEscaped(OutputSink& out, const char* text, size_t size)
{
    size_t run = 0;
    for (size_t at = 0; at < size; ++at) {
        const char* entity = nullptr;
        switch (text[at]) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = "&quot;"; break;
        case '\'': entity = "&#39;"; break;
        default: continue;
        }
        if (at > run) Put(out, text + run, at - run);
        Put(out, entity);
        run = at + 1;
    }
    if (size > run) Put(out, text + run, size - run);
}

// Whether text needs the terminal-safe pass: any byte outside printable ASCII.
bool PlainAscii(const std::string& text)
{
    for (char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x7F) return false;
    }
    return true;
}

// The texts the page says, in the program's language.
struct Wording {
    const ReportSources& sources;
    std::string operator()(int id) const
    {
        const char* text = sources.text ? sources.text(id) : nullptr;
        return TextOrNull(text);
    }
};

std::string Hex4(uint32_t value)
{
    return HexText(value, 4);
}

// "8GT/s x4"; empty when neither is known.
std::string LinkText(const std::optional<std::string>& speed, const std::optional<uint32_t>& width)
{
    std::string text = speed.value_or("");
    if (width) text += (text.empty() ? "x" : " x") + std::to_string(*width);
    return text;
}

bool AerErrors(const DeviceHealth& h)
{
    return h.aer[AerCorrectable].value_or(0) > 0 || h.aer[AerNonFatal].value_or(0) > 0 || h.aer[AerFatal].value_or(0) > 0;
}

// What is wrong with a device, in the page's words; empty when nothing.
std::vector<std::string> Faults(const NamedDevice& d, const Wording& say)
{
    std::vector<std::string> faults;
    const DeviceHealth& h = d.health;
    if (LinkNarrowed(h))
        faults.push_back(say(IDS_HTML_NARROWED) + " (" + LinkText(h.link.speed, h.link.width) + ")");
    if (AerErrors(h)) faults.push_back(say(IDS_HTML_AER_ERRORS));
    if (BelowCapability(h, d.speed)) {
        std::string text = say(IDS_HTML_BELOW_CAPABILITY) + " (" + *h.usbVersion + ", " + *d.speed + " Mbit/s";
        if (h.portPeer == UsbPortPeer::Peer) text += "; " + say(IDS_HTML_PORT_BETTER);
        if (h.portPeer == UsbPortPeer::NoPeer) text += "; " + say(IDS_HTML_PORT_LIMITS);
        faults.push_back(text + ")");
    }
    if (ProblemFault(h)) faults.push_back(say(IDS_HTML_PROBLEM_CODE) + " " + std::to_string(*h.problemCode));
    return faults;
}

std::string VendorText(const NamedDevice& d, const Wording& say)
{
    return d.names.vendor ? *d.names.vendor : say(IDS_HTML_UNKNOWN_VENDOR);
}

std::string DeviceText(const NamedDevice& d, const Wording& say)
{
    return d.names.device ? *d.names.device : say(IDS_HTML_UNKNOWN_DEVICE);
}

// One line of a device's details: its label and how its value is read, in
// the page's own words, or as the device field table has it (json: the
// field's name there); a field whose value is empty is left out.
struct HtmlField {
    int label;
    std::string (*value)(const NamedDevice& d, const Wording& say);
    const char* json = nullptr;
};

const HtmlField DeviceFields[] = {
    {IDS_HTML_ADDRESS, nullptr, "address"},
    {IDS_HTML_VENDOR,
     [](const NamedDevice& d, const Wording& say) { return VendorText(d, say) + " [" + Hex4(d.vendorId) + "]"; }},
    {IDS_HTML_DEVICE,
     [](const NamedDevice& d, const Wording& say) { return DeviceText(d, say) + " [" + Hex4(d.deviceId) + "]"; }},
    {IDS_HTML_NAME_SOURCE,
     [](const NamedDevice& d, const Wording& say) {
         const DeviceNames& n = d.names;
         NameSource source = n.device && n.deviceSource != NameSource::Ids ? n.deviceSource
                             : n.vendor                                   ? n.vendorSource
                                                                          : NameSource::Ids;
         return source == NameSource::Device   ? say(IDS_HTML_SOURCE_DEVICE)
                : source == NameSource::System ? say(IDS_HTML_SOURCE_SYSTEM)
                                               : std::string();
     }},
    {IDS_HTML_CLASS,
     [](const NamedDevice& d, const Wording&) {
         const std::string code = ClassCodeText(d).value_or("");
         const std::optional<std::string>& name = d.names.className;
         return name ? (code.empty() ? *name : code + " " + *name) : code;
     }},
    {IDS_HTML_SUBSYSTEM,
     [](const NamedDevice& d, const Wording&) {
         if (!d.subsystem) return std::string();
         const SubsystemIds& s = *d.subsystem;
         const std::optional<std::string>& name = d.names.subsystem;
         return Hex4(s.vendorId) + ":" + Hex4(s.deviceId) + (name ? " " + *name : std::string());
     }},
    {IDS_HTML_REVISION, nullptr, "revision"},
    {IDS_HTML_DRIVER, nullptr, "driver"},
    {IDS_HTML_USB_SPEED,
     [](const NamedDevice& d, const Wording&) { return d.speed ? *d.speed + " Mbit/s" : std::string(); }},
    {IDS_HTML_USB_VERSION, nullptr, "usbVersion"},
    {IDS_HTML_MANUFACTURER, nullptr, "manufacturer"},
    {IDS_HTML_PRODUCT, nullptr, "product"},
    {IDS_HTML_PARENT, nullptr, "parent"},
    {IDS_HTML_SERIAL, nullptr, "serial"},
    {IDS_HTML_NUMA_NODE, nullptr, "numaNode"},
    {IDS_HTML_LINK,
     [](const NamedDevice& d, const Wording&) { return LinkText(d.health.link.speed, d.health.link.width); }},
    {IDS_HTML_LINK_MAX,
     [](const NamedDevice& d, const Wording&) { return LinkText(d.health.link.maxSpeed, d.health.link.maxWidth); }},
    {IDS_HTML_PORT_MAX,
     [](const NamedDevice& d, const Wording&) { return LinkText(d.health.port.maxSpeed, d.health.port.maxWidth); }},
    {IDS_HTML_AER,
     [](const NamedDevice& d, const Wording&) {
         const std::optional<uint64_t>* aer = d.health.aer;
         if (!aer[AerCorrectable] && !aer[AerNonFatal] && !aer[AerFatal]) return std::string();
         std::string text;
         for (int kind = 0; kind < AerKinds; ++kind)
             text += (kind ? " / " : "") + (aer[kind] ? std::to_string(*aer[kind]) : std::string("?"));
         return text;
     }},
    {IDS_HTML_PROBLEM_CODE, nullptr, "problemCode"},
    {IDS_HTML_INSTALLED,
     [](const NamedDevice& d, const Wording& say) { return say(d.installed ? IDS_HTML_YES : IDS_HTML_NO); }},
};

// The scan's local time with its offset from UTC, "2026-12-14T18:02:11+01:00".
std::string LocalTimeText(int64_t when)
{
    const std::time_t t = static_cast<std::time_t>(when);
    const std::tm* localPart = std::localtime(&t);
    if (!localPart) return std::string();
    const std::tm local = *localPart;
    const std::tm* utcPart = std::gmtime(&t);
    if (!utcPart) return std::string();
    const std::tm utc = *utcPart;
    int days = local.tm_year != utc.tm_year ? (local.tm_year > utc.tm_year ? 1 : -1) : local.tm_yday - utc.tm_yday;
    int offset = days * 1440 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
    const char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, sign, offset / 60, offset % 60);
    return text;
}

class Page {
public:
    Page(OutputSink& out, const ReportSources& sources, const DeviceList& list, const ScanHealth* health)
        : out_(out), sources_(sources), say_{sources}, health_(health)
    {
        devices_.reserve(list.count);
        for (size_t i = 0; i < list.count; ++i) devices_.push_back(list.at(i));
    }

    void Write()
    {
        Head();
        Header();
        Put(out_, "<main>\n");
        Attention();
        Summary();
        Devices();
        Put(out_, "</main>\n<footer><p>");
        Text(say_(IDS_HTML_GENERATED) + " " + APP_PRODUCT_NAME + " " + APP_VERSION_TEXT);
        Put(out_, "</p></footer>\n<script>");
        Put(out_, HtmlPageScript);
        Put(out_, "</script>\n</body>\n</html>\n");
    }

private:
    void Text(const std::string& text) { PutHtmlText(out_, text); }

    void Fact(int label, const std::string& value, const char* valueClass = nullptr)
    {
        Put(out_, "<dt>");
        Text(say_(label));
        Put(out_, valueClass ? "</dt><dd class=\"" : "</dt><dd>");
        if (valueClass) {
            Put(out_, valueClass);
            Put(out_, "\">");
        }
        Text(value);
        Put(out_, "</dd>");
    }

    void Head()
    {
        Put(out_, "<!DOCTYPE html>\n<html lang=\"");
        Text(say_(IDS_HTML_LANG));
        Put(out_, "\">\n<head>\n<meta charset=\"utf-8\">\n<meta http-equiv=\"Content-Security-Policy\" content=\"");
        Text(HtmlContentSecurityPolicy());
        Put(out_, "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                  "<meta name=\"generator\" content=\"");
        Text(std::string(APP_PRODUCT_NAME) + " " + APP_VERSION_TEXT);
        Put(out_, "\">\n<title>");
        Text(say_(IDS_REPORT_SUBTITLE) + " \xE2\x80\x93 " + APP_PRODUCT_NAME);
        Put(out_, "</title>\n<style>");
        Put(out_, HtmlPageStyle);
        Put(out_, "</style>\n</head>\n<body>\n");
    }

    void Header()
    {
        Put(out_, "<header>\n<h1>");
        Text(APP_PRODUCT_NAME);
        Put(out_, " <small>");
        Text(say_(IDS_REPORT_SUBTITLE));
        Put(out_, "</small></h1>\n<dl class=\"facts\">");
        Fact(IDS_HTML_VERSION, std::string(APP_VERSION_TEXT) + " (build " + std::to_string(APP_BUILD_NUMBER) + ")");
        if (health_ && health_->scanTime) Fact(IDS_HTML_SCANNED, LocalTimeText(health_->scanTime));
        if (const std::optional<std::string> host = HostName(sources_)) Fact(IDS_HTML_HOST, *host);
        const std::vector<std::string> leftOut = LeftOutWhenSanitized(sources_);
        if (!leftOut.empty()) Fact(IDS_REPORT_SANITIZED, JoinedNames(leftOut));
        Fact(IDS_HTML_ID_LISTS, ListVersionText(DeviceKind::Pci) + ", " + ListVersionText(DeviceKind::Usb));
        const ScanFingerprints none{};
        const ScanFingerprints& prints = sources_.fingerprints ? *sources_.fingerprints : none;
        Fact(IDS_HTML_PCI_FINGERPRINT, "0x" + HexText(prints.pciFingerprint, 1), "num");
        Fact(IDS_HTML_USB_FINGERPRINT, "0x" + HexText(prints.usbFingerprint, 1), "num");
        Fact(IDS_MACHINE_FINGERPRINT, "0x" + HexText(prints.machineFingerprint, 1), "num");
        Put(out_, "</dl>\n</header>\n");
    }

    void Badges(const NamedDevice& d, bool fault)
    {
        if (fault) {
            Put(out_, "<span class=\"badge bad\">");
            Text(say_(IDS_HTML_BADGE_FAULT));
            Put(out_, "</span>");
        }
        if (!d.installed) {
            Put(out_, "<span class=\"badge off\">");
            Text(say_(IDS_HTML_BADGE_NOT_INSTALLED));
            Put(out_, "</span>");
        }
        if (!fault && d.installed) {
            Put(out_, "<span class=\"badge ok\">");
            Text(say_(IDS_HTML_BADGE_OK));
            Put(out_, "</span>");
        }
    }

    // The device's name and where it sits, as its item and the attention
    // list show it.
    std::string Title(const NamedDevice& d) const
    {
        std::string title = DeviceText(d, say_);
        if (!d.names.device) title += " [" + Hex4(d.vendorId) + ":" + Hex4(d.deviceId) + "]";
        return title;
    }

    void Attention()
    {
        Put(out_, "<section id=\"attention\" aria-labelledby=\"attention-h\">\n<h2 id=\"attention-h\">");
        Text(say_(IDS_HTML_ATTENTION));
        Put(out_, "</h2>\n");
        bool any = false;
        auto item = [&]() {
            Put(out_, any ? "<li>" : "<ul>\n<li>");
            any = true;
        };
        if (health_)
            for (const BusRow& row : BusTable) {
                if (health_->read[row.kind]) continue;
                const char* bus = row.shownName;
                item();
                std::string sentence = say_(IDS_HTML_BUS_NOT_READ);
                const size_t at = sentence.find("%s");
                if (at != std::string::npos) sentence.replace(at, 2, bus);
                Put(out_, "<span class=\"badge bad\">");
                Text(say_(IDS_HTML_BADGE_FAULT));
                Put(out_, "</span> ");
                Text(sentence);
                Put(out_, "</li>\n");
            }
        for (size_t i = 0; i < devices_.size(); ++i) {
            const NamedDevice& d = devices_[i];
            std::vector<std::string> faults = Faults(d, say_);
            if (faults.empty() && d.installed) continue;
            if (!d.installed) faults.push_back(say_(IDS_HTML_NOT_INSTALLED));
            item();
            Badges(d, faults.size() > (d.installed ? 0u : 1u));
            Put(out_, " <a href=\"#d");
            PutDecimal(out_, i);
            Put(out_, "\">");
            Text(Title(d));
            if (d.address) Text(" (" + *d.address + ")");
            Put(out_, "</a>: ");
            for (size_t f = 0; f < faults.size(); ++f) {
                if (f) Put(out_, "; ");
                Text(faults[f]);
            }
            Put(out_, "</li>\n");
        }
        if (any) {
            Put(out_, "</ul>\n");
        } else {
            Put(out_, "<p class=\"calm\"><span aria-hidden=\"true\">\xE2\x9C\x94 </span>");
            Text(say_(IDS_HTML_NO_ATTENTION));
            Put(out_, "</p>\n");
        }
        Put(out_, "</section>\n");
    }

    void Summary()
    {
        Put(out_, "<section aria-labelledby=\"summary-h\">\n<h2 id=\"summary-h\">");
        Text(say_(IDS_HTML_SUMMARY));
        Put(out_, "</h2>\n<dl class=\"facts\">");
        const char* missing = sources_.missingValue ? sources_.missingValue : "(null)";
        for (const SummaryFact& fact : ReportSummary(sources_)) {
            if (fact.identifying) continue;  // the header names the host
            Put(out_, "<dt>");
            Text(fact.name);
            Put(out_, "</dt><dd>");
            Text(fact.value ? *fact.value : std::string(missing));
            Put(out_, "</dd>");
        }
        Put(out_, "</dl>\n</section>\n");
    }

    void Device(size_t index)
    {
        const NamedDevice& d = devices_[index];
        Put(out_, "<details id=\"d");
        PutDecimal(out_, index);
        Put(out_, "\"><summary>");
        Badges(d, !Faults(d, say_).empty());
        Put(out_, " ");
        Text(Title(d));
        if (d.address) {
            Put(out_, " <code>");
            Text(*d.address);
            Put(out_, "</code>");
        }
        Put(out_, "</summary>\n<dl>");
        static const std::vector<const DeviceFieldRow*> rows = [] {
            std::vector<const DeviceFieldRow*> list;
            for (const HtmlField& field : DeviceFields) list.push_back(field.json ? &DeviceMember(field.json) : nullptr);
            return list;
        }();
        for (size_t i = 0; i < sizeof DeviceFields / sizeof DeviceFields[0]; ++i) {
            const std::string value = rows[i] ? PlainValue(*rows[i], d) : DeviceFields[i].value(d, say_);
            if (!value.empty()) Fact(DeviceFields[i].label, value);
        }
        Put(out_, "</dl></details>\n");
    }

    void Bus(DeviceKind kind)
    {
        // The vendors in the order their first device came, each with its devices.
        std::vector<std::vector<size_t>> groups;
        std::unordered_map<uint32_t, size_t> groupOf;
        for (size_t i = 0; i < devices_.size(); ++i) {
            if (devices_[i].bus != kind) continue;
            auto found = groupOf.emplace(devices_[i].vendorId, groups.size());
            if (found.second) groups.emplace_back();
            groups[found.first->second].push_back(i);
        }
        size_t count = 0;
        for (const std::vector<size_t>& group : groups) count += group.size();
        Put(out_, "<details class=\"bus\" open><summary>");
        Put(out_, BusOf(kind).shownName);
        Put(out_, " <span class=\"id\">(");
        PutDecimal(out_, count);
        Put(out_, ")</span></summary><div>\n");
        for (const std::vector<size_t>& group : groups) {
            const NamedDevice& first = devices_[group.front()];
            Put(out_, "<details class=\"vendor\" open><summary>");
            Text(VendorText(first, say_));
            Put(out_, " <span class=\"id\">");
            Put(out_, Hex4(first.vendorId));
            Put(out_, " (");
            PutDecimal(out_, group.size());
            Put(out_, ")</span></summary><div>\n");
            for (size_t index : group) Device(index);
            Put(out_, "</div></details>\n");
        }
        Put(out_, "</div></details>\n");
    }

    void Devices()
    {
        Put(out_, "<section aria-labelledby=\"devices-h\">\n<h2 id=\"devices-h\">");
        Text(say_(IDS_HTML_DEVICES));
        // The controls need the script: hidden until it runs.
        Put(out_, "</h2>\n<div id=\"controls\" hidden><label for=\"filter\">");
        Text(say_(IDS_HTML_FILTER));
        Put(out_, "</label><input id=\"filter\" type=\"search\" autocomplete=\"off\">"
                  "<button type=\"button\" id=\"expand\">");
        Text(say_(IDS_HTML_EXPAND_ALL));
        Put(out_, "</button><button type=\"button\" id=\"collapse\">");
        Text(say_(IDS_HTML_COLLAPSE_ALL));
        Put(out_, "</button></div>\n<p id=\"nomatch\" hidden>");
        Text(say_(IDS_HTML_NO_MATCH));
        Put(out_, "</p>\n");
        for (const BusRow& bus : BusTable) Bus(bus.kind);
        Put(out_, "</section>\n");
    }

    OutputSink& out_;
    const ReportSources& sources_;
    const Wording say_;
    const ScanHealth* health_;
    std::vector<NamedDevice> devices_;
};

}  // namespace

void PutHtmlText(OutputSink& out, const std::string& text)
{
    if (PlainAscii(text)) {
        PutEscaped(out, text.data(), text.size());
        return;
    }
    const std::string safe = TerminalSafe(text);
    PutEscaped(out, safe.data(), safe.size());
}

std::string HtmlText(const std::string& text)
{
    OutputSink out;
    PutHtmlText(out, text);
    return Collected(std::move(out));
}

std::string HtmlContentSecurityPolicy()
{
    return std::string("default-src 'none'; style-src '") + HtmlPageStyleHash + "'; script-src '" + HtmlPageScriptHash +
           "'; base-uri 'none'; form-action 'none'";
}

void WriteHtmlReport(OutputSink& out, const ReportSources& sources, const DeviceList& devices, const ScanHealth* health)
{
    Page(out, sources, devices, health).Write();
}
