#include "app/helprunner.h"

#include "app/varoalerts.h"
#include "platform/alerts.h"
#include "platform/helpfolder.h"
#include "platform/weblinks.h"

#include <QUrl>

namespace HelpRunner {

bool AHRegistered = false;

bool RegisterAppleHelp()
{
    AHRegistered = false;
    if (!Platform::BundledHelpPresent()) {
        HelpError(QStringLiteral("The Varolune Help Book was not successfully registered. (bundleRef=0)"));
        return false;
    }
    if (!Platform::ExtractHelp()) {
        HelpError(QStringLiteral("The Varolune Help Book was not successfully registered."));
        return false;
    }
    AHRegistered = true;
    return true;
}

void HelpError(const QString& message)
{
    Platform::Beep();
    Platform::ShowMessage(message);
    VaroGlobals::AlertWarning(message, QStringLiteral("Please report this HelpRunner error to ")
                                           + Platform::SupportEmail());
}

bool OpenHelpBook()
{
    if (!AHRegistered)
        return false;
    return Platform::OpenUrl(QUrl::fromLocalFile(Platform::HelpIndexPath()));
}

} // namespace HelpRunner
