// --watch without a kernel: recorded uevent messages go through a socket
// pair into the watch, whose clock the test sets, over a made-up sysfs tree
// that the test changes as the events say.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "console/console_options.h"
#include "console/watch.h"
#include "discovery/linux/uevent_message.h"
#include "sys_tree.h"
#include "tests/common/id_lists.h"

namespace {

std::string Message(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines) bytes += line + '\0';
    return bytes;
}

template <size_t N>
std::string Raw(const char (&bytes)[N])
{
    return std::string(bytes, N - 1);
}

// The fixture's messages: the hub's arrival (the first arrival of them),
// then its removal.
std::vector<std::string> Recorded(size_t& arrival)
{
    std::ifstream in(std::string(HALVANE_CONSOLE_FIXTURES) + "/hub-uevents.txt");
    std::vector<std::string> messages, lines;
    std::string line;
    arrival = 0;
    auto end = [&] {
        if (!lines.empty()) messages.push_back(Message(lines));
        lines.clear();
    };
    while (std::getline(in, line)) {
        if (line == "# removal") {
            end();
            arrival = messages.size();
        } else if (line.empty()) {
            end();
        } else if (line.rfind("# ", 0) != 0) {
            lines.push_back(line);
        }
    }
    end();
    return messages;
}

std::string Contents(std::FILE* stream)
{
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0) text.append(chunk, got);
    return text;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Pair {
    int fds[2] = {-1, -1};
    Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0, fds), 0); }
    ~Pair()
    {
        close(fds[0]);
        close(fds[1]);
    }
    void Send(const std::string& message) { ASSERT_EQ(send(fds[1], message.data(), message.size(), 0), ssize_t(message.size())); }
};

// The machine: a PCI bridge and USB bus 1; the hub with its keyboard and
// stick comes and goes.
struct Machine {
    SysTree tree;
    Machine()
    {
        tree.Pci("0000:00:1d.0", "0x8086", "0x2934");
        tree.UsbDevice("usb1", "1d6b", "0001", "09", "12", "usb", {"09:hub"});
        MakeHub();
    }
    // The hub's folders are made once and moved in and out, as cheaply as
    // the test can change the tree.
    void PlugHub() { Move("spare/", "bus/usb/devices/"); }
    void PullHub() { Move("bus/usb/devices/", "spare/"); }
    void MakeHub()
    {
        tree.UsbDevice("1-2", "0409", "55aa", "09", "12", "usb", {"09:hub"});
        tree.UsbDevice("1-2.1", "0627", "0001", "00", "12", "usb", {"03:usbhid"});
        tree.UsbDevice("1-2.2", "46f4", "0001", "00", "12", "usb", {"08:usb-storage"});
        tree.MakeFolder("spare");
        PullHub();
    }
    void Move(const std::string& from, const std::string& to)
    {
        for (const char* name : {"1-2", "1-2:1.0", "1-2.1", "1-2.1:1.0", "1-2.2", "1-2.2:1.0"})
            ASSERT_EQ(std::rename((tree.root + "/" + from + name).c_str(), (tree.root + "/" + to + name).c_str()), 0);
    }
};

// Times in UTC, the machine and the recording.
class WatchRun : public ::testing::Test {
protected:
    WatchRun()
    {
        setenv("TZ", "UTC", 1);
        tzset();
        recorded = Recorded(arrival);
    }
    Machine m;
    size_t arrival = 0;
    std::vector<std::string> recorded;
};

ConsoleOptions Options(std::vector<std::string> args, const Machine& m)
{
    args.insert(args.end(), {"--watch", "--sys-root", m.tree.root});
    ConsoleOptions options = ParseConsoleOptions(args);
    EXPECT_EQ(options.error, "");
    return options;
}

TEST(Watch, ParsesKernelMessagesOnly)
{
    struct Case {
        std::string bytes;
        bool parsed, device;
        const char* action;
        const char* name;
    };
    const std::string path = "/devices/pci0000:00/0000:00:1d.0/usb1/1-2";
    const Case cases[] = {
        {Message({"add@" + path, "ACTION=add", "DEVPATH=" + path, "SUBSYSTEM=usb", "DEVTYPE=usb_device", "SEQNUM=1"}),
         true, true, "add", "1-2"},
        {Message({"bind@" + path + "/1-2:1.0", "ACTION=bind", "SUBSYSTEM=usb", "DEVTYPE=usb_interface", "DRIVER=hub"}),
         true, false, "bind", "1-2:1.0"},
        {Message({"remove@/devices/pci0000:00/0000:00:1c.0/0000:01:00.0", "ACTION=remove", "SUBSYSTEM=pci",
                  "PCI_ID=8086:10D3"}),
         true, true, "remove", "0000:01:00.0"},
        {Message({"add@/devices/virtual/input/input9", "SUBSYSTEM=input"}), true, false, "add", "input9"},
        // The last field may lack its NUL.
        {Raw("change@/devices/pci0000:00/0000:00:02.0\0SUBSYSTEM=pci"), true, true, "change", "0000:00:02.0"},
        // udev's own messages, broken headers and fields, contradictions.
        {Raw("libudev\0\xfe\xed\xca\xfe" "ACTION=add"), false, false, "", ""},
        {Message({"add", "SUBSYSTEM=pci"}), false, false, "", ""},
        {Message({"@/devices/x", "SUBSYSTEM=pci"}), false, false, "", ""},
        {Message({"add@", "SUBSYSTEM=pci"}), false, false, "", ""},
        {Message({"add@/devices/x", "SUBSYSTEM"}), false, false, "", ""},
        {Message({"add@/devices/x", "ACTION=remove", "SUBSYSTEM=pci"}), false, false, "", ""},
        {Message({"add@/devices/x", "DEVPATH=/devices/y", "SUBSYSTEM=pci"}), false, false, "", ""},
        {"add@/devices/x", false, false, "", ""},  // no NUL at all
        {"", false, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        UeventMessage message;
        ASSERT_EQ(ParseUevent(c.bytes.data(), c.bytes.size(), message), c.parsed);
        if (!c.parsed) continue;
        EXPECT_EQ(IsDeviceEvent(message), c.device);
        EXPECT_EQ(message.action, c.action);
        EXPECT_EQ(UeventDeviceName(message), c.name);
    }
}

TEST(Watch, BurstsEndWhenQuietOrTooLong)
{
    struct Case {
        std::vector<int64_t> events;
        int64_t deadline;
    };
    const Case cases[] = {
        {{1000}, 1500},
        {{1000, 1400}, 1900},
        {{1000, 1100, 1200, 1300, 1400, 1850}, 2350},
        {{0, 400, 800, 1200, 1400}, 1500},  // never quiet: ends at the longest
    };
    for (const Case& c : cases) {
        Burst burst;
        for (int64_t at : c.events) {
            EXPECT_FALSE(burst.Due(at));
            burst.Event(at);
        }
        EXPECT_EQ(burst.Deadline(), c.deadline);
        EXPECT_FALSE(burst.Due(c.deadline - 1));
        EXPECT_TRUE(burst.Due(c.deadline));
        burst.Close();
        EXPECT_FALSE(burst.Due(c.deadline + 10000));
    }
}

// The hub plugged in and pulled out again: one "+" line per device it
// brings, with the time of its first event, and "-" lines when it goes.
TEST_F(WatchRun, LinesForDevicesAddedAndRemoved)
{
    ASSERT_EQ(recorded.size(), 68u);
    ASSERT_EQ(arrival, 35u);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    DeviceWatch watch(Options({}, m), out, err);
    ASSERT_TRUE(watch.Start(1700000000));
    EXPECT_EQ(Contents(out),
              FillListedIds("0000:00:1d.0 Class [?]: {pci:8086} {pci:8086:2934} [8086:2934] (rev 02), subsystem: "
                            "{pci:1af4} QEMU Virtual Machine, driver: stand-in\n"
                            "usb1 Hub [09]: {usb:1d6b} {usb:1d6b:0001} [1d6b:0001] (rev 1.00), speed: 12M, driver: usb\n"));

    Pair pair;
    m.PlugHub();
    int64_t now = 10000, lastDeviceEvent = 0;
    for (size_t i = 0; i < arrival; ++i, now += 20) {
        pair.Send(recorded[i]);
        // Each device's first event a second later than the one before.
        const std::time_t wall = 1700000100 + (i >= 24 ? 2 : i >= 5 ? 1 : 0);
        ASSERT_TRUE(DrainUevents(pair.fds[0], watch, now, wall));
        // The input, LED, SCSI and interface events in between do not count.
        if (recorded[i].find("DEVTYPE=usb_device") != std::string::npos) lastDeviceEvent = now;
    }
    ASSERT_TRUE(watch.CurrentBurst().Open());
    EXPECT_LT(lastDeviceEvent, now - 20);
    EXPECT_FALSE(watch.CurrentBurst().Due(lastDeviceEvent + 499));
    ASSERT_TRUE(watch.CurrentBurst().Due(lastDeviceEvent + 500));
    const long before = std::ftell(out);
    ASSERT_TRUE(watch.Finish());
    const std::string all = Contents(out);
    EXPECT_EQ(all.substr(size_t(before)),
              FillListedIds(
                  "+ 2023-11-14T22:15:00+00:00 1-2 Hub [09]: {usb:0409} {usb:0409:55aa} [0409:55aa] (rev 1.00), speed: 12M, driver: usb\n"
                  "+ 2023-11-14T22:15:01+00:00 1-2.1 Human Interface Device [03]: {usb:0627} {usb:0627:0001} [0627:0001] (rev 1.00), speed: 12M, driver: usb\n"
                  "+ 2023-11-14T22:15:02+00:00 1-2.2 Mass Storage [08]: {usb:46f4} Device [46f4:0001] (rev 1.00), speed: 12M, driver: usb\n"));

    m.PullHub();
    for (size_t i = arrival; i < recorded.size(); ++i, now += 20) {
        pair.Send(recorded[i]);
        ASSERT_TRUE(DrainUevents(pair.fds[0], watch, now, 1700000200));
    }
    ASSERT_TRUE(watch.CurrentBurst().Due(now + 500));
    const long removedAt = std::ftell(out);
    ASSERT_TRUE(watch.Finish());
    const std::string removed = Contents(out).substr(size_t(removedAt));
    EXPECT_EQ(removed.substr(0, 32), "- 2023-11-14T22:16:40+00:00 1-2 ");
    EXPECT_NE(removed.find("\n- 2023-11-14T22:16:40+00:00 1-2.1 "), std::string::npos) << removed;
    EXPECT_NE(removed.find("\n- 2023-11-14T22:16:40+00:00 1-2.2 "), std::string::npos) << removed;
    EXPECT_EQ(std::count(removed.begin(), removed.end(), '\n'), 3) << removed;

    // Events of things that are no PCI or USB device open no burst.
    pair.Send(Message({"add@/devices/virtual/net/tap0", "ACTION=add", "SUBSYSTEM=net"}));
    ASSERT_NE(recorded[2].find("DEVTYPE=usb_interface"), std::string::npos);
    pair.Send(recorded[2]);
    pair.Send("garbage");
    ASSERT_TRUE(DrainUevents(pair.fds[0], watch, now, 1700000300));
    EXPECT_FALSE(watch.CurrentBurst().Open());
    EXPECT_EQ(Contents(err), "");
    std::fclose(out);
    std::fclose(err);
}

// A device that comes and goes within one burst is never read and makes no
// line; an unreadable bus is said once while it lasts, and the watch goes on.
TEST_F(WatchRun, ShortLivedDevicesAndFailedReads)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    DeviceWatch watch(Options({"--json", "--bus", "usb"}, m), out, err);
    ASSERT_TRUE(watch.Start(1700000000));
    const std::string present = Contents(out);
    EXPECT_EQ(present.rfind("{\"time\": \"2023-11-14T22:13:20+00:00\", \"event\": \"present\", \"device\": {\"bus\": \"USB\", "
                            "\"address\": \"usb1\", ", 0), 0u) << present;
    EXPECT_EQ(std::count(present.begin(), present.end(), '\n'), 1) << present;

    Pair pair;
    for (const std::string& message : recorded) pair.Send(message);  // in and out before it is read
    ASSERT_TRUE(DrainUevents(pair.fds[0], watch, 0, 1700000001));
    ASSERT_TRUE(watch.Finish());
    EXPECT_EQ(Contents(out), present);

    // The USB bus folder becomes a file: the read fails, said once over two bursts.
    const std::string devices = m.tree.root + "/bus/usb/devices";
    ASSERT_EQ(std::rename(devices.c_str(), (devices + ".away").c_str()), 0);
    m.tree.Write("bus/usb/devices", "");
    for (int burst = 0; burst < 2; ++burst) {
        pair.Send(recorded[0]);
        ASSERT_TRUE(DrainUevents(pair.fds[0], watch, 0, 1700000002));
        ASSERT_TRUE(watch.Finish());
    }
    EXPECT_EQ(Contents(err), "halvane-report: " + devices + ": Not a directory\n");
    ASSERT_EQ(std::remove(devices.c_str()), 0);
    ASSERT_EQ(std::rename((devices + ".away").c_str(), devices.c_str()), 0);
    m.PlugHub();
    pair.Send(recorded[0]);
    ASSERT_TRUE(DrainUevents(pair.fds[0], watch, 0, 1700000003));
    ASSERT_TRUE(watch.Finish());
    const std::string added = Contents(out).substr(present.size());
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 3) << added;
    EXPECT_EQ(added.rfind("{\"time\": \"2023-11-14T22:13:23+00:00\", \"event\": \"add\", \"device\": {\"bus\": \"USB\", "
                          "\"address\": \"1-2\", ", 0), 0u) << added;
    EXPECT_EQ(Contents(err), "halvane-report: " + devices + ": Not a directory\n");
    std::fclose(out);
    std::fclose(err);
}

// Over 1,000 recorded events in bursts, the hub coming and going: one rewrite of
// the metrics file per burst, the file always whole and the memory flat.
TEST_F(WatchRun, MetricsRewrittenOncePerBurstWithFlatMemory)
{
    SysTree folder;
    const std::string metrics = folder.root + "/halvane.prom";
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    DeviceWatch watch(Options({"--prometheus", "-o", metrics}, m), out, err);
    ASSERT_TRUE(watch.Start(1700000000));
    EXPECT_EQ(ReadFile(metrics).find("address=\"1-2"), std::string::npos);

    Pair pair;
    int64_t now = 0;
    int bursts = 0, sent = 0;
    size_t heapAfterWarmUp = 0;
    while (sent < 1000) {
        const bool plug = bursts % 2 == 0;
        if (plug) m.PlugHub();
        else m.PullHub();
        for (size_t i = plug ? 0 : arrival; i < (plug ? arrival : recorded.size()); ++i, ++sent) {
            pair.Send(recorded[i]);
            ASSERT_TRUE(DrainUevents(pair.fds[0], watch, now, 1700000000));
            now += 25;
            ASSERT_FALSE(watch.CurrentBurst().Due(now)) << "burst " << bursts;
        }
        now += 500;
        ASSERT_TRUE(watch.CurrentBurst().Due(now));
        ASSERT_TRUE(watch.Finish());
        ++bursts;
        EXPECT_EQ(watch.Rewrites(), bursts);
        const std::string file = ReadFile(metrics);
        EXPECT_EQ(file.find("address=\"1-2.1\"") != std::string::npos, plug) << "burst " << bursts;
        EXPECT_NE(file.find("halvane_fingerprint{kind=\"machine\"}"), std::string::npos);
        if (bursts == 4) heapAfterWarmUp = mallinfo2().uordblks;
    }
    const size_t heap = mallinfo2().uordblks;
    EXPECT_LT(heap, heapAfterWarmUp + 16384) << "in use after 4 bursts " << heapAfterWarmUp << ", after " << bursts << " " << heap;
    EXPECT_EQ(bursts, 30);  // 1,020 events: 15 times in and out
    // Only the metrics file is in its folder: every temporary file went.
    EXPECT_EQ(std::system(("test \"$(ls -A '" + folder.root + "')\" = halvane.prom").c_str()), 0);
    EXPECT_EQ(Contents(out), "");
    EXPECT_EQ(Contents(err), "");
    std::fclose(out);
    std::fclose(err);
}

// A metrics file that cannot be written is said once while it lasts; the
// next change after that writes it again.
TEST_F(WatchRun, MetricsWriteFailureSaidOnce)
{
    SysTree folder;
    const std::string metrics = folder.root + "/out/halvane.prom";
    folder.MakeFolder("out");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    DeviceWatch watch(Options({"--prometheus", "-o", metrics}, m), out, err);
    ASSERT_TRUE(watch.Start(1700000000));
    ASSERT_EQ(std::system(("rm -r '" + folder.root + "/out'").c_str()), 0);
    Pair pair;
    for (int burst = 0; burst < 4; ++burst) {
        if (burst % 2 == 0) m.PlugHub();
        else m.PullHub();
        if (burst == 3) folder.MakeFolder("out");
        pair.Send(recorded[0]);
        ASSERT_TRUE(DrainUevents(pair.fds[0], watch, 0, 1700000000));
        ASSERT_TRUE(watch.Finish());
    }
    EXPECT_EQ(watch.Rewrites(), 1);
    EXPECT_EQ(Contents(err), "halvane-report: cannot create a temporary file in " + folder.root +
                                 "/out: No such file or directory\n");
    EXPECT_EQ(ReadFile(metrics).find("address=\"1-2\""), std::string::npos);
    EXPECT_NE(ReadFile(metrics).find("halvane_fingerprint{kind=\"machine\"}"), std::string::npos);
    std::fclose(out);
    std::fclose(err);
}

// The metrics follow a bus that cannot be read (marked 0, its devices and
// fingerprints gone) and its return; a file the watch wrote is rewritten
// once an hour without any event, so its scan time never looks stale.
TEST_F(WatchRun, MetricsMarkAnUnreadableBusAndAreRefreshedHourly)
{
    SysTree folder;
    const std::string metrics = folder.root + "/halvane.prom";
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    DeviceWatch watch(Options({"--prometheus", "-o", metrics}, m), out, err);
    const std::time_t started = std::time(nullptr);
    ASSERT_TRUE(watch.Start(started));
    EXPECT_EQ(watch.SecondsToRefresh(started), 3600);
    EXPECT_EQ(watch.SecondsToRefresh(started + 3599), 1);
    EXPECT_EQ(watch.SecondsToRefresh(started + 7200), 0);
    EXPECT_NE(ReadFile(metrics).find("halvane_bus_scan_success{bus=\"usb\"} 1\n"), std::string::npos);
    EXPECT_NE(ReadFile(metrics).find("\nhalvane_scan_timestamp_seconds " + std::to_string(started) + "\n"),
              std::string::npos);

    Pair pair;
    auto burst = [&] {
        pair.Send(recorded[0]);
        ASSERT_TRUE(DrainUevents(pair.fds[0], watch, 0, started));
        ASSERT_TRUE(watch.Finish());
    };
    burst();  // nothing changed, not due: the file stays
    EXPECT_EQ(watch.Rewrites(), 0);

    const std::string devices = m.tree.root + "/bus/usb/devices";
    ASSERT_EQ(std::rename(devices.c_str(), (devices + ".away").c_str()), 0);
    m.tree.Write("bus/usb/devices", "");
    burst();
    burst();
    EXPECT_EQ(watch.Rewrites(), 1);
    std::string file = ReadFile(metrics);
    EXPECT_NE(file.find("halvane_bus_scan_success{bus=\"usb\"} 0\n"), std::string::npos) << file;
    EXPECT_NE(file.find("halvane_fingerprint{kind=\"pci\"}"), std::string::npos) << file;
    for (const char* gone : {"bus=\"usb\",address", "kind=\"usb\"", "kind=\"machine\""})
        EXPECT_EQ(file.find(gone), std::string::npos) << gone << file;
    EXPECT_EQ(Contents(err), "halvane-report: " + devices + ": Not a directory\n");

    ASSERT_EQ(std::remove(devices.c_str()), 0);
    ASSERT_EQ(std::rename((devices + ".away").c_str(), devices.c_str()), 0);
    burst();
    EXPECT_EQ(watch.Rewrites(), 2);
    file = ReadFile(metrics);
    EXPECT_NE(file.find("halvane_bus_scan_success{bus=\"usb\"} 1\n"), std::string::npos) << file;
    EXPECT_NE(file.find("address=\"usb1\""), std::string::npos) << file;

    // Started an hour ago: the next look rewrites the unchanged devices.
    DeviceWatch old(Options({"--prometheus", "-o", metrics}, m), out, err);
    ASSERT_TRUE(old.Start(started - 3600));
    EXPECT_EQ(old.SecondsToRefresh(started), 0);
    ASSERT_TRUE(old.Finish());
    EXPECT_EQ(old.Rewrites(), 1);
    EXPECT_GT(old.SecondsToRefresh(std::time(nullptr)), 3590);
    std::fclose(out);
    std::fclose(err);
}

// A scan that the one-shot run would refuse (a device's identity file
// cannot be read: the device would be missing, the fingerprints another
// machine's) updates no metrics and no lines, said at each burst; a health
// file that cannot be read only goes unknown, said once while it lasts.
TEST_F(WatchRun, AnIncompleteScanWritesNothing)
{
    SysTree folder;
    const std::string metrics = folder.root + "/halvane.prom";
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    DeviceWatch watch(Options({"--prometheus", "-o", metrics}, m), out, err);
    ASSERT_TRUE(watch.Start(1700000000));
    const std::string before = ReadFile(metrics);
    ASSERT_NE(before.find("address=\"0000:00:1d.0\""), std::string::npos) << before;
    Pair pair;
    auto burst = [&] {
        pair.Send(recorded[0]);
        ASSERT_TRUE(DrainUevents(pair.fds[0], watch, 0, 1700000001));
        ASSERT_TRUE(watch.Finish());
    };
    const std::string vendor = "bus/pci/devices/0000:00:1d.0/vendor";
    ASSERT_TRUE(m.tree.Unreadable(vendor));
    m.PlugHub();
    burst();
    burst();
    EXPECT_EQ(watch.Rewrites(), 0);
    EXPECT_EQ(ReadFile(metrics), before);
    const std::string refused = "halvane-report: cannot read " + m.tree.root + "/" + vendor +
                                ": No such device or address; this scan is incomplete: nothing written for it\n";
    EXPECT_EQ(Contents(err), refused + refused);

    // The identity back, a health file unreadable: written, said once.
    ASSERT_EQ(unlink((m.tree.root + "/" + vendor).c_str()), 0);
    m.tree.Write(vendor, "0x8086\n");
    ASSERT_TRUE(m.tree.Unreadable("bus/usb/devices/1-2/version"));
    burst();
    burst();
    EXPECT_EQ(watch.Rewrites(), 1);
    const std::string file = ReadFile(metrics);
    EXPECT_NE(file.find("address=\"0000:00:1d.0\""), std::string::npos) << file;
    EXPECT_NE(file.find("address=\"1-2.1\""), std::string::npos) << file;
    EXPECT_EQ(Contents(err), refused + refused + "halvane-report: cannot read " + m.tree.root +
                                 "/bus/usb/devices/1-2/version: No such device or address; shown as not known\n");
    std::fclose(out);
    std::fclose(err);

    // As JSON lines: no removal for a device that could not be read.
    out = std::tmpfile();
    err = std::tmpfile();
    DeviceWatch lines(Options({"--json"}, m), out, err);
    ASSERT_TRUE(lines.Start(1700000000));
    const std::string present = Contents(out);
    ASSERT_TRUE(m.tree.Unreadable(vendor));
    pair.Send(recorded[0]);
    ASSERT_TRUE(DrainUevents(pair.fds[0], lines, 0, 1700000001));
    ASSERT_TRUE(lines.Finish());
    EXPECT_EQ(Contents(out), present);
    // Nor does a watch start from such a scan.
    DeviceWatch refusedStart(Options({"--prometheus", "-o", metrics}, m), out, err);
    EXPECT_FALSE(refusedStart.Start(1700000002));
    std::fclose(out);
    std::fclose(err);
}

}  // namespace
