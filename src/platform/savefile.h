#pragma once
// Atomic file writes: the new contents go to a temporary file beside the
// target and replace it only when everything was written, so a refused or
// interrupted save leaves the old file whole.
#include <QByteArray>
#include <QString>

namespace Platform {

// Returns false when the file system refused the write; *error (when given)
// then holds the system's reason. The old file, if any, is untouched.
bool WriteFileAtomically(const QString& path, const QByteArray& contents,
                         QString* error = nullptr);

} // namespace Platform
