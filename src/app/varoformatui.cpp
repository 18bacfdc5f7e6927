/*
 * Turns a detection into what GUI callers use: a failure becomes the alert and empty text.
 */
#include "app/varoformatui.h"

#include "app/varoalerts.h"
#include "app/varoformat.h"

namespace VaroFormat {

QString DetectShown(const QString& path)
{
    const Kind result = Detect(path);
    if (result.failed) {
        VaroGlobals::AlertWarning(QString::fromUtf8(FailureMessage),
                                  QString::fromUtf8(FailureExplanation));
        return QString();
    }
    // A hidden folder leaves the previous label in place.
    if (!result.kind.isEmpty())
        sftype = result.label;
    return result.kind;
}

} // namespace VaroFormat
