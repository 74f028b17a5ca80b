#include "console/watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <tuple>

#include "console/console_app.h"
#include "console/device_filter.h"
#include "console/device_listing.h"
#include "console/device_names.h"
#include "console/output_file.h"
#include "discovery/linux/uevent_socket.h"
#include "report/json_report.h"
#include "report/prometheus_report.h"

namespace {

const size_t MostNamesPerBurst = 4096;

// What tells one device from another across scans: a different device at
// the same address is a removal and an addition.
using DeviceKey = std::tuple<int, std::string, uint32_t, uint32_t>;

DeviceKey KeyOf(const DeviceRecord& device)
{
    return DeviceKey(int(device.bus), *device.address, device.vendorId, device.deviceId);
}

int64_t MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

std::string IsoTime(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char text[40];
    size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string iso(text, length);
    // ISO 8601's extended form has the offset's colon too: +01:00.
    if (iso.size() >= 5 && (iso[iso.size() - 5] == '+' || iso[iso.size() - 5] == '-')) iso.insert(iso.size() - 2, ":");
    return iso;
}

DeviceWatch::DeviceWatch(const ConsoleOptions& options, std::FILE* out, std::FILE* err, BurstRule rule)
    : options_(options), out_(out), err_(err), burst_(rule)
{
    fields_ = options_.form == OutputForm::Tree       ? TreeFields() | ListingFields(false)
              : options_.form == OutputForm::Document ? DocumentFields(options_.document)
                                                      : ListingFields(options_.verbose);
}

bool DeviceWatch::Scan(std::vector<DeviceRecord>& devices, ScanHealth& health)
{
    LinuxScan scan;
    std::vector<std::string> failures, healthFailures;
    std::string complaint;
    const bool metrics = WritesWithUnreadBus(options_);
    ScanLinux(
        options_.sysRoot, fields_, options_.filter.bus, scan,
        [&](const std::string& error) {
            complaint += (complaint.empty() ? "" : "; ") + error;
            return true;
        },
        &failures, &healthFailures);
    health.read = scan.read;
    if (complaint.empty()) scanComplaint_.clear();
    else Complain(complaint, scanComplaint_);
    if (!complaint.empty() && !metrics) return false;
    // A device folder or identity file that could not be read makes the scan
    // another machine's (a device missing, other fingerprints): the one-shot
    // run refuses it, and so does the watch, each time, writing nothing for it.
    if (!failures.empty()) {
        std::string text = "cannot read " + failures.front();
        if (failures.size() > 1) text += " (and " + std::to_string(failures.size() - 1) + " more)";
        ConsoleComplain(err_, text + "; this scan is incomplete: nothing written for it");
        std::fflush(err_);
        return false;
    }
    if (healthFailures.empty()) healthComplaint_.clear();
    else Complain(HealthFailuresText(healthFailures), healthComplaint_);
    devices.clear();
    for (const BusRow& bus : BusTable) {
        if (!health.read[bus.kind]) continue;
        for (DeviceRecord& device : scan.devices[bus.kind])
            if (metrics || MatchesFilter(options_.filter, device)) devices.push_back(std::move(device));
    }
    return true;
}

bool DeviceWatch::WriteOut(const std::string& bytes)
{
    // Written past stdio, so that a reader that stops draining the pipe
    // never keeps a stop signal waiting.
    const int fd = std::fflush(out_) == 0 ? fileno(out_) : -1;
    bool written = fd >= 0 ? WriteAllUnlessStopped(fd, bytes.data(), bytes.size(), stopFd_)
                           : std::fwrite(bytes.data(), 1, bytes.size(), out_) == bytes.size() &&
                                 std::fflush(out_) == 0 && !std::ferror(out_);
    if (written || Stopping()) return written;
    ConsoleComplain(err_, std::string("cannot write to standard output: ") + std::strerror(errno));
    return false;
}

void DeviceWatch::Complain(const std::string& message, std::string& last)
{
    if (message == last) return;
    last = message;
    ConsoleComplain(err_, message);
    std::fflush(err_);
}

std::string DeviceWatch::EventText(const DeviceRecord& device, DeviceEvent event, std::time_t when) const
{
    if (WritesDocument(options_, DocumentFormat::Json)) {
        const char* name = event == DeviceEvent::Added ? "add" : event == DeviceEvent::Removed ? "remove" : "present";
        return "{\"time\": \"" + IsoTime(when) + "\", \"event\": \"" + name +
               "\", \"device\": " + JsonDeviceObject(LinuxNamedDevices({device}).front()) + "}\n";
    }
    return std::string(event == DeviceEvent::Added ? "+ " : "- ") + IsoTime(when) + " " +
           FormatDeviceList({device}, options_.verbose && options_.form == OutputForm::List);
}

std::string DeviceWatch::Metrics(const ScanHealth& health) const
{
    const ScanRecords records(LinuxScanned(DevicesByBus(devices_)));
    return FormatPrometheus(LinuxNamedDevices(devices_), records.Fingerprints(), health);
}

bool DeviceWatch::WriteMetrics(const ScanHealth& health, std::time_t now, bool& written)
{
    written = false;
    ScanHealth timeless = health;
    timeless.scanTime = 0;
    std::string metrics = Metrics(timeless);
    if (metrics == metrics_ && SecondsToRefresh(now) > 0) return true;
    ScanHealth scanned = health;
    scanned.scanTime = now;
    std::string error;
    if (!WriteOutputFile(options_.outputPath, Metrics(scanned), error, stopFd_)) {
        // What the file holds is no longer known: the next scan writes it.
        metrics_.clear();
        if (!Stopping()) Complain(error, writeComplaint_);
        return false;
    }
    metrics_.swap(metrics);
    written_ = now;
    written = true;
    writeComplaint_.clear();
    return true;
}

int64_t DeviceWatch::SecondsToRefresh(std::time_t now) const
{
    if (!WritesDocument(options_, DocumentFormat::Prometheus)) return -1;
    // Hourly: well inside the two hours after which the shipped rules call
    // a metrics file stale.
    const int64_t left = int64_t(written_) + 3600 - int64_t(now);
    return left < 0 ? 0 : left;
}

bool DeviceWatch::Start(std::time_t now)
{
    ScanHealth health;
    if (!Scan(devices_, health)) return false;
    std::string bytes;
    if (WritesDocument(options_, DocumentFormat::Prometheus)) {
        bool written = false;
        return WriteMetrics(health, now, written);
    }
    if (options_.form == OutputForm::Tree) {
        bytes = FormatDeviceTree(DevicesByBus(devices_));
    } else if (WritesDocument(options_, DocumentFormat::Json)) {
        for (const DeviceRecord& device : devices_) bytes += EventText(device, DeviceEvent::Present, now);
    } else {
        bytes = FormatDeviceList(devices_, options_.verbose);
    }
    return WriteOut(bytes);
}

void DeviceWatch::Take(const UeventMessage& message, int64_t nowMs, std::time_t now)
{
    if (!IsDeviceEvent(message)) return;
    if (!burst_.Open()) burstStart_ = now;
    burst_.Event(nowMs);
    if (seen_.size() < MostNamesPerBurst) seen_.emplace(UeventDeviceName(message), now);
}

void DeviceWatch::Lost(int64_t nowMs, std::time_t now)
{
    if (!burst_.Open()) burstStart_ = now;
    burst_.Event(nowMs);
}

bool DeviceWatch::Finish()
{
    burst_.Close();
    std::map<std::string, std::time_t> seen;
    seen.swap(seen_);
    std::vector<DeviceRecord> devices;
    ScanHealth health;
    if (!Scan(devices, health)) return true;  // said once; the next burst tries again

    if (WritesDocument(options_, DocumentFormat::Prometheus)) {
        devices_.swap(devices);
        bool written = false;
        if (WriteMetrics(health, std::time(nullptr), written) && written) ++rewrites_;
        return true;
    }

    std::set<DeviceKey> before, after;
    for (const DeviceRecord& device : devices_) before.insert(KeyOf(device));
    for (const DeviceRecord& device : devices) after.insert(KeyOf(device));
    auto when = [&](const DeviceRecord& device) {
        auto found = seen.find(*device.address);
        return found == seen.end() ? burstStart_ : found->second;
    };
    // Removals first, so a device that took another's port reads in order.
    std::string bytes;
    for (const DeviceRecord& device : devices_)
        if (!after.count(KeyOf(device))) bytes += EventText(device, DeviceEvent::Removed, when(device));
    for (const DeviceRecord& device : devices)
        if (!before.count(KeyOf(device))) bytes += EventText(device, DeviceEvent::Added, when(device));
    devices_.swap(devices);
    return WriteOut(bytes);
}

bool DrainUevents(int socket, DeviceWatch& watch, int64_t nowMs, std::time_t now)
{
    char buffer[UeventBufferSize];
    while (true) {
        size_t length = 0;
        switch (ReceiveUevent(socket, buffer, sizeof buffer, length)) {
        case UeventReceive::Message: {
            UeventMessage message;
            if (ParseUevent(buffer, length, message)) watch.Take(message, nowMs, now);
            break;
        }
        case UeventReceive::Lost: watch.Lost(nowMs, now); break;
        case UeventReceive::Nothing: return true;
        case UeventReceive::Failed: return false;
        }
    }
}

int RunWatch(const ConsoleOptions& options, std::FILE* out, std::FILE* err)
{
    std::string error;
    const int socket = OpenUeventSocket(error);
    if (socket < 0) {
        ConsoleComplain(err, error);
        return 1;
    }
    // The stop signals are taken from a descriptor, polled between bursts
    // and beside every write that can wait (a pipe nobody drains, a named
    // pipe nobody reads): the watch ends within moments whatever it does, a
    // file it replaces whole or untouched. A signal the caller ignores
    // (nohup) stays ignored.
    sigset_t stops, saved;
    sigemptyset(&stops);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) sigaddset(&stops, signal);
    }
    sigprocmask(SIG_BLOCK, &stops, &saved);
    const int stopped = signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC);
    int code = 0;
    DeviceWatch watch(options, out, err);
    if (stopped < 0) {
        ConsoleComplain(err, std::string("cannot wait for signals: ") + std::strerror(errno));
        code = 1;
    } else {
        watch.StopOn(stopped);
        if (!watch.Start(std::time(nullptr))) code = watch.Stopping() ? 0 : 1;
    }
    while (code == 0) {
        pollfd waits[2] = {{socket, POLLIN, 0}, {stopped, POLLIN, 0}};
        int timeout = -1;
        if (watch.CurrentBurst().Open()) {
            const int64_t left = watch.CurrentBurst().Deadline() - MonotonicMs();
            timeout = left < 0 ? 0 : int(left);
        } else if (const int64_t refresh = watch.SecondsToRefresh(std::time(nullptr)); refresh >= 0) {
            timeout = int(refresh * 1000);
        }
        if (poll(waits, 2, timeout) < 0 && errno != EINTR) {
            ConsoleComplain(err, std::string("cannot wait for device events: ") + std::strerror(errno));
            code = 1;
            break;
        }
        if (waits[1].revents) break;
        if (waits[0].revents && !DrainUevents(socket, watch, MonotonicMs(), std::time(nullptr))) {
            ConsoleComplain(err, std::string("cannot read device events: ") + std::strerror(errno));
            code = 1;
            break;
        }
        const bool refresh = !watch.CurrentBurst().Open() && watch.SecondsToRefresh(std::time(nullptr)) == 0;
        if ((watch.CurrentBurst().Due(MonotonicMs()) || refresh) && !watch.Finish()) code = watch.Stopping() ? 0 : 1;
    }
    // Take what arrived, so that restoring the mask delivers nothing.
    if (stopped >= 0) {
        signalfd_siginfo info;
        while (read(stopped, &info, sizeof info) == ssize_t(sizeof info)) {
        }
        close(stopped);
    }
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    close(socket);
    return code;
}
