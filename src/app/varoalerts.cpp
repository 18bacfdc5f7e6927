/*
 * Thin wrappers over the platform's alerts: every form beeps before it shows, and each form
 * without an owner passes a null owner to the form that takes one.
 */
#include "app/varoalerts.h"

#include "platform/alerts.h"

namespace VaroGlobals {

void AlertWarning(QWidget* owner, const QString& message, const QString& explanation)
{
    Platform::Beep();
    Platform::ShowCaution(owner, message, explanation);
}

void AlertWarning(const QString& message, const QString& explanation)
{
    AlertWarning(nullptr, message, explanation);
}

int AlertChoice(QWidget* owner, const QString& message, const QString& explanation, int kind)
{
    QString action = QStringLiteral("OK");
    QString cancel;
    // Any other kind keeps "OK" and an empty cancel label; kind 0, for example, shows "OK" alone.
    if (kind == 1 || kind == 2) {
        action = kind == 1 ? QStringLiteral("Delete") : QStringLiteral("Clear Cache");
        cancel = QStringLiteral("Cancel");
    }
    Platform::Beep();
    return Platform::ShowChoice(owner, message, explanation, action, cancel);
}

int AlertChoice(const QString& message, const QString& explanation, int kind)
{
    return AlertChoice(nullptr, message, explanation, kind);
}

} // namespace VaroGlobals
