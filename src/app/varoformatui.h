#pragma once
// Media-kind detection for GUI-thread callers, in the original's manner:
// the label is left in VaroFormat::sftype and a failure is reported here.
#include <QString>

namespace VaroFormat {

// Returns the kind; sets sftype to the label unless the kind is empty. A
// failed detection shows the caution alert and returns the empty text.
QString DetectShown(const QString& path);

} // namespace VaroFormat
