#pragma once
// Whether a disk or share answers, as the kernel tells it: a thread of this
// program, or of a decoder it started, that sits in a call on a file of a
// medium (a read, a look, an opening) and has not run since it was first
// seen there waits for that medium. A decode that reads and gets bytes, or
// works on bytes it already has, waits for nothing, however long it takes;
// nor does a job that waits for a thread, for memory or for a decoder's
// answer. Asked on demand, from the window's thread too: only the kernel's
// files about this program's own threads are read, never a medium. Used by
// the signs that say a file waits for its disk or network share.
#include <QString>

namespace Platform {

// How long a call on a file of `medium` (see MediumOf) has waited without
// an answer, in ms: the longest such wait seen since this was first asked; 0
// when no call waits on it; -1 when the kernel does not tell.
qint64 MediumSilentMs(const QString& medium);

// The text of a small file of /proc, into `text` (NUL-terminated); false
// when it cannot be read.
bool ReadProcText(const char* path, char* text, size_t size);

} // namespace Platform
