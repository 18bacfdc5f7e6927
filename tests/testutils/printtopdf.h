#pragma once
// Print without a person at the dialogs: until the guard returned goes,
// Print asks no page setup, answers its dialog by itself and writes its page
// to `pdf`.
#include "app/varoglobals.h"
#include "app/windowopeners.h"
#include "media/view/mediadialogs.h"

#include <QPrinter>
#include <QScopeGuard>
#include <QString>

namespace TestUtils {

[[nodiscard]] inline auto PrintToPdf(const QString& pdf)
{
    VaroGlobals::PageSettings.clear();
    VaroGlobals::SetPageSetupHook([](QPrinter&) { return true; });
    MediaDialogs::SetPrintHook([pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    return qScopeGuard([] {
        VaroGlobals::SetPageSetupHook({});
        MediaDialogs::SetPrintHook({});
    });
}

} // namespace TestUtils
