// Page setup: the dialog starts from the kept page-setup text and a confirmed
// dialog replaces it.
#include "app/varoglobals.h"
#include "app/windowopeners.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrinter>

namespace VaroGlobals {
namespace {
// A function-local static, so an empty hook exists before SetPageSetupHook is ever called.
PageSetupHook& Hook()
{
    static PageSetupHook hook;
    return hook;
}

// A set hook replaces the dialog entirely, and its return value counts as acceptance. Without one,
// a modal dialog with no parent runs.
bool RunDialog(QPrinter& printer)
{
    if (Hook())
        return Hook()(printer);
    QPageSetupDialog dialog(&printer, nullptr);
    return dialog.exec() == QDialog::Accepted;
}
} // namespace

// The text: "width,height;orientation;left,top,right,bottom", sizes in points.
QString PageSetupText(const QPrinter& printer)
{
    const QPageLayout layout = printer.pageLayout();
    const QSizeF size = layout.pageSize().size(QPageSize::Point);
    const QMarginsF m = layout.margins(QPageLayout::Point);
    // For example, a 612 by 792 point page in landscape with 36-point margins gives
    // "612,792;landscape;36,36,36,36".
    return QStringLiteral("%1,%2;%3;%4,%5,%6,%7")
        .arg(size.width()).arg(size.height())
        .arg(layout.orientation() == QPageLayout::Landscape ? QStringLiteral("landscape")
                                                             : QStringLiteral("portrait"))
        .arg(m.left()).arg(m.top()).arg(m.right()).arg(m.bottom());
}

void ApplyPageSetupText(QPrinter& printer, const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(';'));
    // Text that does not split into three parts, two sizes and four margins leaves the printer as
    // it is.
    if (parts.size() != 3)
        return;
    const QStringList size = parts.at(0).split(QLatin1Char(','));
    const QStringList margins = parts.at(2).split(QLatin1Char(','));
    if (size.size() != 2 || margins.size() != 4)
        return;
    const QSizeF points(size.at(0).toDouble(), size.at(1).toDouble());
    if (points.isEmpty())
        return;
    // FuzzyMatch lets a size close to a standard page become that standard size.
    printer.setPageSize(QPageSize(points, QPageSize::Point, QString(), QPageSize::FuzzyMatch));
    // Any word other than "landscape" gives portrait.
    printer.setPageOrientation(parts.at(1) == QLatin1String("landscape")
                                   ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(margins.at(0).toDouble(), margins.at(1).toDouble(),
                                     margins.at(2).toDouble(), margins.at(3).toDouble()),
                           QPageLayout::Point);
}

// Setting an empty hook brings the real dialog back.
void SetPageSetupHook(PageSetupHook hook) { Hook() = std::move(hook); }

// The printer is local, so each call starts from the kept text. A cancelled dialog leaves
// PageSettings unchanged.
void MShowPSetup()
{
    QPrinter printer;
    ApplyPageSetupText(printer, PageSettings);
    if (RunDialog(printer))
        PageSettings = PageSetupText(printer);
}

} // namespace VaroGlobals
