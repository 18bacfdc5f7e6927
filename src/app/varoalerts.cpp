#include "app/varoalerts.h"

#include "platform/alerts.h"

namespace VaroGlobals {

void AlertWarning(const QString& message, const QString& explanation)
{
    Platform::Beep();
    Platform::ShowCaution(message, explanation);
}

int AlertChoice(const QString& message, const QString& explanation, int kind)
{
    QString action = QStringLiteral("OK");
    QString cancel;
    if (kind == 1 || kind == 2) {
        action = kind == 1 ? QStringLiteral("Delete") : QStringLiteral("Clear Cache");
        cancel = QStringLiteral("Cancel");
    }
    Platform::Beep();
    return Platform::ShowChoice(message, explanation, action, cancel);
}

} // namespace VaroGlobals
