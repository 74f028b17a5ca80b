// A JSON document either edition saved (--json, /json), read back so two
// scans can be compared: its fingerprints, the ID lists it was named with and
// its devices in the model the writers use.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report/device_details.h"

// Larger than any scan we could have written; refused before it is read.
constexpr size_t SavedDocumentMaxBytes = size_t(64) << 20;
// Our documents nest 7 levels (document, buses, bus, vendors, vendor,
// devices, device); anything deeper is not ours and is never descended into.
constexpr int SavedDocumentMaxDepth = 7;
// The values (objects, arrays, keys' values, array elements) a document may
// hold: a scan of 40,000 devices has fewer. Counted as the text is read, so
// a document of a million empty arrays is refused before its parsed form,
// which takes far more memory than its text, is built (under 100 MB besides
// the strings it holds).
constexpr size_t SavedDocumentMaxValues = 1000000;

struct SavedIdList {
    std::string bus, version, date;
};

struct SavedDocument {
    int formatVersion = 0;
    uint32_t pciFingerprint = 0, usbFingerprint = 0, machineFingerprint = 0;
    uint32_t BusFingerprint(DeviceKind kind) const { return kind == DeviceKind::Pci ? pciFingerprint : usbFingerprint; }
    std::vector<SavedIdList> idLists;  // empty in documents of format version 1
    // The devices array; for a document without one (format version 1), one
    // entry per vendor and device pair of the grouped buses.
    std::vector<NamedDevice> devices;
    // What the document says it left out when it was sanitized ("sanitized");
    // empty for a document that was not.
    std::vector<std::string> sanitized;
    // No device lacks an address: the Linux edition's scan, one entry per
    // device (or no device at all). The Windows program's documents of format
    // version 2 have one entry per ID pair and no addresses.
    bool addressed = false;
    // Written by the Windows program: its summary names the system
    // variables that program reports (those a sanitized document keeps too).
    bool windows = false;
    // The vendor and device pairs of the grouped buses, which the
    // fingerprints count (no root hub, no interface node), as
    // bus << 32 | vendor << 16 | device.
    std::vector<uint64_t> countedPairs;
    bool Counted(const NamedDevice& d) const;
};

// Reads a document from its bytes. On failure error says what is wrong, with
// "line L, column C: " in front where a place in the text is at fault.
bool ReadSavedDocument(const std::string& bytes, SavedDocument& document, std::string& error);

// What a file larger than SavedDocumentMaxBytes is told.
std::string TooLargeForDocument();

// The 1-based line and column of byte offset in text ("line 3, column 14").
std::string TextPosition(const std::string& text, size_t offset);
