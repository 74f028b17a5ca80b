// The Linux edition's system summary: the facts a Linux user recognises, in
// the report's order, each without value when it cannot be read.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "report/report_content.h"

// HOSTNAME, OS, KERNEL, NUMBER_OF_PROCESSORS, ARCHITECTURE, PROCESSOR, as
// read from this machine.
std::vector<SummaryFact> ReadLinuxSummary();

// The same facts without their values: the names, and HOSTNAME marked as
// naming this machine (what a sanitized document leaves out).
std::vector<SummaryFact> LinuxSummaryFacts();

// PRETTY_NAME of an os-release file's text, unquoted as the shell would.
std::optional<std::string> OsReleasePrettyName(const std::string& text);

// The processor's name in /proc/cpuinfo: "model name" (x86, recent Arm),
// else the field other architectures use ("Processor", "cpu model", "cpu",
// "uarch"); the first processor's value.
std::optional<std::string> CpuInfoModel(const std::string& text);
