// The HTML report's content: what goes to "attention" and why, escaping,
// the fields shown, the host named once and the language of every label.
// The page in a real browser (script, CSP, accessibility, filter, print) is
// tests/browser's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "lang/texts/text_ids.h"
#include "lang/texts/texts.h"
#include "report/html_report.h"
#include "report/output_formats.h"

namespace {

struct Page {
    std::vector<NamedDevice> devices;
    std::vector<SummaryFact> summary{{"HOSTNAME", std::string("host<1>"), true}, {"KERNEL", std::string("6.1")}};
    ScanHealth health;
    TextLanguage language = TextLanguage::English;

    std::string Render() const
    {
        ReportSources sources{};
        sources.appTitle = "Halvane";
        const TextLanguage lang = language;
        sources.text = [lang](int id) { return FindText(id, lang); };
        sources.summary = &summary;
        OutputSink out;
        WriteHtmlReport(out, sources, ListOf(devices), &health);
        return Collected(std::move(out));
    }
};

NamedDevice Installed(DeviceKind bus, const char* address)
{
    NamedDevice d;
    d.bus = bus;
    d.vendorId = 0x8086;
    d.deviceId = 0x100e;
    d.names.vendor = "Intel Corporation";
    d.names.device = "82540EM Gigabit Ethernet Controller";
    d.address = address;
    d.installed = true;
    d.driver = "e1000";
    return d;
}

// The attention section alone.
std::string Attention(const std::string& page)
{
    const size_t start = page.find("<section id=\"attention\"");
    const size_t end = page.find("</section>", start);
    return start == std::string::npos || end == std::string::npos ? std::string() : page.substr(start, end - start);
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(HtmlReport, AttentionListsEveryFaultAndNothingElse)
{
    const struct {
        const char* name;
        std::function<void(NamedDevice&)> change;
        const char* reason;  // null: the device is not listed
    } cases[] = {
        {"working", [](NamedDevice&) {}, nullptr},
        {"narrowed link",
         [](NamedDevice& d) {
             d.health.link = {"8GT/s", "8GT/s", 1, 4};
             d.health.port = {"8GT/s", "8GT/s", 4, 4};
         },
         "PCI Express link narrower than the device and its port allow (8GT/s x1)"},
        {"link that cannot be judged", [](NamedDevice& d) { d.health.link = {"8GT/s", "8GT/s", 1, 4}; }, nullptr},
        {"AER errors", [](NamedDevice& d) { d.health.aer[AerNonFatal] = 2; }, "PCI Express errors reported (AER)"},
        {"AER totals of 0", [](NamedDevice& d) { d.health.aer[0] = d.health.aer[1] = d.health.aer[2] = 0; }, nullptr},
        {"USB below capability",
         [](NamedDevice& d) {
             d.bus = DeviceKind::Usb;
             d.health.usbVersion = "3.20";
             d.speed = "480";
             d.health.portPeer = UsbPortPeer::Peer;
         },
         "USB device running below its USB version (3.20, 480 Mbit/s; a faster port would do better)"},
        {"USB 3 at 5000M",
         [](NamedDevice& d) {
             d.bus = DeviceKind::Usb;
             d.health.usbVersion = "3.20";
             d.speed = "5000";
         },
         nullptr},
        {"problem code 28", [](NamedDevice& d) { d.health.problemCode = 28; }, "Problem code 28"},
        {"disabled by its user (22)", [](NamedDevice& d) { d.health.problemCode = 22; }, nullptr},
        {"problem code 0", [](NamedDevice& d) { d.health.problemCode = 0; }, nullptr},
        {"not installed", [](NamedDevice& d) { d.installed = false; }, "No driver installed"},
    };
    const std::string calm = FindText(IDS_HTML_NO_ATTENTION, TextLanguage::English);
    for (const auto& c : cases) {
        Page page;
        page.devices = {Installed(DeviceKind::Pci, "0000:00:03.0"), Installed(DeviceKind::Pci, "0000:00:04.0")};
        c.change(page.devices[1]);
        const std::string attention = Attention(page.Render());
        ASSERT_FALSE(attention.empty()) << c.name;
        if (!c.reason) {
            EXPECT_NE(attention.find(calm), std::string::npos) << c.name << "\n" << attention;
            EXPECT_EQ(attention.find("<li>"), std::string::npos) << c.name << "\n" << attention;
            continue;
        }
        EXPECT_EQ(attention.find(calm), std::string::npos) << c.name;
        EXPECT_EQ(Count(attention, "<li>"), 1u) << c.name << "\n" << attention;
        // The item links to the device and says why.
        EXPECT_NE(attention.find("<a href=\"#d1\">"), std::string::npos) << c.name << "\n" << attention;
        EXPECT_NE(attention.find(c.reason), std::string::npos) << c.name << "\n" << attention;
    }
}

TEST(HtmlReport, AttentionNamesABusThatWasNotRead)
{
    Page page;
    page.devices = {Installed(DeviceKind::Pci, "0000:00:03.0")};
    page.health.read[DeviceKind::Usb] = false;
    const std::string attention = Attention(page.Render());
    EXPECT_NE(attention.find("The USB bus could not be read"), std::string::npos) << attention;
    EXPECT_EQ(attention.find("The PCI bus"), std::string::npos) << attention;
}

TEST(HtmlReport, EscapesEveryOutsideTextForItsPlace)
{
    const struct {
        std::string text, html;
    } cases[] = {
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"\"><img src=x onerror='a()'>", "&quot;&gt;&lt;img src=x onerror=&#39;a()&#39;&gt;"},
        {"a & b", "a &amp; b"},
        {"esc\x1b[2J", "esc\\x1b[2J"},
        {"bad \xff\xfe utf-8", "bad \\xff\\xfe utf-8"},
        {"\xe2\x80\xaegpj.exe", "\\u202egpj.exe"},
        {"Ger\xc3\xa4t", "Ger\xc3\xa4t"},
        {"line\nbreak", "line\\x0abreak"},
    };
    for (const auto& c : cases) EXPECT_EQ(HtmlText(c.text), c.html) << c.text;

    // The same through the page: a device's strings never make markup.
    Page page;
    NamedDevice d = Installed(DeviceKind::Usb, "1-1");
    d.names.device = "</summary><svg onload=alert(3)>";
    d.names.deviceSource = NameSource::Device;
    d.product = "<script>x</script>";
    d.driver = "\"><b>";
    page.devices = {d};
    const std::string html = page.Render();
    EXPECT_EQ(Count(html, "<script"), 1u);
    EXPECT_EQ(html.find("<svg"), std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_NE(html.find("<dt>Driver</dt><dd>&quot;&gt;&lt;b&gt;</dd>"), std::string::npos);
}

TEST(HtmlReport, ShowsTheFieldsADeviceHasAndTheHostOnce)
{
    Page page;
    NamedDevice d = Installed(DeviceKind::Pci, "0000:00:03.0");
    d.classCode = 0x020000;
    d.names.className = "Ethernet controller";
    d.subsystem = SubsystemIds{0x8086, 0x001e};
    d.names.subsystem = "PRO/1000 MT";
    d.revision = 0x02;
    d.numaNode = 0;
    page.devices = {d};
    const std::string html = page.Render();
    for (const char* field :
         {"<dt>Address</dt><dd>0000:00:03.0</dd>", "<dt>NUMA node</dt><dd>0</dd>", "<dt>Vendor</dt><dd>Intel Corporation [8086]</dd>",
          "<dt>Device</dt><dd>82540EM Gigabit Ethernet Controller [100e]</dd>",
          "<dt>Class</dt><dd>0200 Ethernet controller</dd>", "<dt>Subsystem</dt><dd>8086:001e PRO/1000 MT</dd>",
          "<dt>Revision</dt><dd>02</dd>", "<dt>Driver</dt><dd>e1000</dd>", "<dt>Installed</dt><dd>yes</dd>"})
        EXPECT_NE(html.find(field), std::string::npos) << field;
    // What the device does not have is left out, not shown empty.
    for (const char* absent : {"<dt>USB speed</dt>", "<dt>PCI Express link</dt>", "<dt>AER", "<dt>Problem code</dt>"})
        EXPECT_EQ(html.find(absent), std::string::npos) << absent;
    EXPECT_EQ(Count(html, "host&lt;1&gt;"), 1u);
    EXPECT_NE(html.find("<dt>Host</dt><dd>host&lt;1&gt;</dd>"), std::string::npos);
    EXPECT_NE(html.find("<dt>KERNEL</dt><dd>6.1</dd>"), std::string::npos);
}

// A USB device's serial number is the device's own string: a row of its
// fields, escaped, named in the page's language; none without one.
TEST(HtmlReport, UsbSerialNumberIsARowOfItsOwn)
{
    for (const auto& [language, row] : {std::pair{TextLanguage::English, "<dt>Serial number</dt><dd>&lt;SN&amp;1&gt;</dd>"},
                                        {TextLanguage::German, "<dt>Seriennummer</dt><dd>&lt;SN&amp;1&gt;</dd>"}}) {
        Page page;
        page.language = language;
        page.devices = {Installed(DeviceKind::Usb, "1-1"), Installed(DeviceKind::Usb, "1-2")};
        page.devices[0].serial = "<SN&1>";
        const std::string html = page.Render();
        EXPECT_NE(html.find(row), std::string::npos) << html;
        EXPECT_EQ(Count(html, "<dt>Serial number</dt>") + Count(html, "<dt>Seriennummer</dt>"), 1u);
    }
}

TEST(HtmlReport, SpeaksTheProgramsLanguage)
{
    Page page;
    page.devices = {Installed(DeviceKind::Pci, "0000:00:03.0")};
    page.devices[0].installed = false;
    page.language = TextLanguage::German;
    const std::string html = page.Render();
    EXPECT_NE(html.find("<html lang=\"de\">"), std::string::npos);
    for (const char* text : {"<dt>Treiber</dt>", "Zu beachten", "Kein Treiber installiert", "Alle aufklappen",
                             "<dt>Installiert</dt><dd>nein</dd>", "Rechner-Fingerabdruck"})
        EXPECT_NE(html.find(text), std::string::npos) << text;
    for (const char* english : {"<dt>Driver</dt>", "Attention", "Expand all"})
        EXPECT_EQ(html.find(english), std::string::npos) << english;
}

TEST(HtmlReport, IsARowOfTheFormatTable)
{
    const DocumentFormatRow& row = FormatRow(DocumentFormat::Html);
    EXPECT_EQ(row.format, DocumentFormat::Html);
    EXPECT_STREQ(row.linuxOption, "html");
    EXPECT_STREQ(row.windowsOption, "/html");
    EXPECT_EQ(row.facts, EveryFact);
}

// The scan's time is local with its offset from UTC, across a day's and a
// year's end both ways. POSIX time zones (the C runtime's own on Windows
// reads TZ otherwise); the code is the same on both.
#ifndef _WIN32
TEST(HtmlReport, SaysWhenTheScanRanWithItsOffset)
{
    const char* saved = std::getenv("TZ");
    const std::string before = saved ? saved : "";
    const struct {
        const char* zone;  // POSIX: the sign is the other way round
        int64_t when;
        const char* text;
    } cases[] = {
        {"UTC0", 1800000000, "2027-01-15T08:00:00+00:00"},
        {"IST-05:30", 1800000000, "2027-01-15T13:30:00+05:30"},
        {"BRT+03", 1800000000, "2027-01-15T05:00:00-03:00"},
        {"BRT+03", 1798761600, "2026-12-31T21:00:00-03:00"},  // 2027-01-01T00:00Z
        {"LIN-14", 1798750800, "2027-01-01T11:00:00+14:00"},  // 2026-12-31T21:00Z
    };
    for (const auto& c : cases) {
        setenv("TZ", c.zone, 1);
        tzset();
        Page page;
        page.health.scanTime = c.when;
        const std::string html = page.Render();
        EXPECT_NE(html.find(std::string("<dt>Scanned</dt><dd>") + c.text + "</dd>"), std::string::npos)
            << c.zone << " " << c.when << "\n" << html.substr(0, html.find("</header>"));
    }
    if (saved) setenv("TZ", before.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}
#endif
