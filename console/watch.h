// halvane-report --watch: after the usual listing, a line (or JSON object)
// for each PCI or USB device added or removed, or the metrics file rewritten
// after each change, until SIGINT, SIGTERM or SIGHUP.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "console/console_options.h"
#include "console/output_file.h"
#include "console/watch_burst.h"
#include "discovery/linux/sysfs_devices.h"
#include "discovery/linux/uevent_message.h"
#include "report/prometheus_report.h"

// "2026-12-13T11:31:27+01:00", local time.
std::string IsoTime(std::time_t when);

// What the watch knows between bursts; the real loop and the tests drive it
// with times of their own.
class DeviceWatch {
public:
    DeviceWatch(const ConsoleOptions& options, std::FILE* out, std::FILE* err, BurstRule rule = {});

    // The first scan and the usual output (listing, tree, present devices as
    // JSON lines, or the metrics file). False when the tree cannot be read
    // or the output not written: the run ends with status 1.
    bool Start(std::time_t now);
    // A kernel event received at monotonic time nowMs (wall clock now).
    void Take(const UeventMessage& message, int64_t nowMs, std::time_t now);
    // Events were lost: everything is looked at again at the burst's end.
    void Lost(int64_t nowMs, std::time_t now);
    const Burst& CurrentBurst() const { return burst_; }
    // The burst's end: scan again, write the lines of what was added and
    // removed, rewrite the metrics when they changed or are due to be
    // refreshed. A failed read or write is said once on err and the watch
    // goes on; false only when standard output cannot be written.
    bool Finish();
    // Seconds until the metrics file is due to be rewritten even without a
    // device event, so that its scan time never goes stale; -1 when the
    // watch writes no metrics.
    int64_t SecondsToRefresh(std::time_t now) const;

    int Rewrites() const { return rewrites_; }

    // stopFd readable (a stop signal taken) ends a write that waits; a write
    // ended so is not complained of.
    void StopOn(int stopFd) { stopFd_ = stopFd; }
    bool Stopping() const { return StopPending(stopFd_); }

private:
    // The metrics' scan marks a bus it cannot read in health and goes on;
    // the other forms fail the scan. A device folder or identity file that
    // cannot be read fails it in every form, said each time; a health file
    // only goes unknown, said once while it lasts.
    bool Scan(std::vector<DeviceRecord>& devices, ScanHealth& health);
    bool WriteOut(const std::string& bytes);
    std::string Metrics(const ScanHealth& health) const;  // of devices_, with their fingerprints
    // Writes the metrics of devices_ scanned at now (written), unless they
    // are what the file holds and it is not due for a refresh; false when
    // the file could not be written (said once).
    bool WriteMetrics(const ScanHealth& health, std::time_t now, bool& written);
    // Says message unless it is the last one said of its kind.
    void Complain(const std::string& message, std::string& last);
    enum class DeviceEvent { Present, Added, Removed };
    std::string EventText(const DeviceRecord& device, DeviceEvent event, std::time_t when) const;

    ConsoleOptions options_;
    std::FILE* out_;
    std::FILE* err_;
    Burst burst_;
    DeviceFields fields_;
    std::vector<DeviceRecord> devices_;            // as the last scan saw them (filtered)
    std::string metrics_;                         // what the file holds, its scan time left at 0
    std::time_t written_ = 0;                     // when the file was last written
    std::map<std::string, std::time_t> seen_;     // the burst's device names, first event time
    std::time_t burstStart_ = 0;
    std::string scanComplaint_, writeComplaint_;  // the last failure said, until it ends
    std::string healthComplaint_;                 // the health files last said unread, until they read
    int rewrites_ = 0;
    int stopFd_ = -1;
};

// Reads every waiting event from socket into watch; false when the socket
// failed (errno set).
bool DrainUevents(int socket, DeviceWatch& watch, int64_t nowMs, std::time_t now);

// The whole watch on the kernel's socket; the exit code (0 after SIGINT,
// SIGTERM or SIGHUP).
int RunWatch(const ConsoleOptions& options, std::FILE* out, std::FILE* err);
