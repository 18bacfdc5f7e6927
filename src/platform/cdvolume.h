#pragma once
// Telling an optical disc apart from other mounted volumes, in process.
// Thread-safe: the listing and search workers call it.
#include <QString>

namespace Platform {

// True when the mounted volume at this path is a CD (data or audio).
bool IsCDVolume(const QString& volumePath);

// The rule itself, from what the mount table says of the volume: an optical
// file system, an optical drive's device node, or a GVfs audio-CD mount.
bool IsCDMount(const QString& fileSystemType, const QString& device, const QString& mountPath);

// For disk-information text in the "Media Type: ..." form: true when the
// first line naming the media type (any letter case) says CD-ROM.
bool MediaTypeSaysCDROM(const QString& infoText);

} // namespace Platform
