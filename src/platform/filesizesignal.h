#pragma once
// A write past the system's file-size limit (ulimit -f) ends the program by
// its signal unless the signal is ignored; ignored, the write fails with
// EFBIG and is reported like any other refused write.
namespace Platform {

void IgnoreFileSizeSignal();

} // namespace Platform
