#pragma once
// FileSliceSource: a GStreamer source element that gives one stretch of a
// file as if it were the whole file. The hand-made MPEG audio pipeline reads
// the sound between the tags with it, so no tag demuxer ever holds the tags:
// one stopped in the middle of its work keeps what it has read (a cover
// picture of tens of megabytes) for good.
//
// Seekable, in push and pull mode; the file is opened as every user's file
// is (regular files only, never waited on, read and never mapped).
//
//     FileSliceSource::Register();
//     "varoslicesrc name=src ! mpegaudioparse ! ..."
//     g_object_set(src, "location", path, "start", 4096ull, "stop", end, nullptr);
#include <QtGlobal>

namespace FileSliceSource {

// The element's factory name.
inline constexpr const char* kFactory = "varoslicesrc";

// Makes the element known to GStreamer (once; any thread); false when it
// could not be. GStreamer must be set up already.
bool Register();

} // namespace FileSliceSource
