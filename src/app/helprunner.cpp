/*
 * Puts the program's help pages in place and opens them. RegisterAppleHelp checks for the bundled
 * help and extracts it, recording success in AHRegistered. OpenHelpBook opens the index page only
 * when that flag is set. ShowHelp falls back to a warning that names the index path.
 */
#include "app/helprunner.h"

#include "app/varoalerts.h"
#include "platform/alerts.h"
#include "platform/helpfolder.h"
#include "platform/weblinks.h"

#include <QDir>
#include <QUrl>

namespace HelpRunner {

bool AHRegistered = false;

bool RegisterAppleHelp()
{
    // Cleared first, so a failed later registration leaves the flag false.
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

void ShowHelp()
{
    if (OpenHelpBook())
        return;
    const QString index = QDir::toNativeSeparators(Platform::HelpIndexPath());
    // A registered help that still did not open means no viewer took the link; otherwise the pages
    // were never extracted.
    const QString where = AHRegistered
        ? QStringLiteral("No program to show web pages was found. Its index page is %1").arg(index)
        : QStringLiteral("Its pages could not be put in place when Varolune started. "
                         "Its index page would be %1").arg(index);
    VaroGlobals::AlertWarning(QStringLiteral("The Varolune Help could not be opened."), where);
}

} // namespace HelpRunner
