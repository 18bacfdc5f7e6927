/*
 * Copies the help tree from the bundled root, or a test's override, into the cache folder, file by
 * file. Each file goes through QSaveFile, so an older copy is replaced only once the new one is
 * fully written.
 */
#include "platform/helpfolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace Platform {
namespace {
QString& RootOverride()
{
    static QString root;
    return root;
}

bool CopyOne(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    if (!QDir().mkpath(QFileInfo(to).absolutePath()))
        return false;
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(in.readAll());
    return out.commit();
}
} // namespace

QString BundledHelpRoot()
{
    return RootOverride().isEmpty() ? QStringLiteral(":/help") : RootOverride();
}

bool BundledHelpPresent()
{
    return QFile::exists(BundledHelpRoot() + QStringLiteral("/index.html"));
}

QString HelpFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/Varolune/Help");
}

bool ExtractHelp()
{
    const QString root = BundledHelpRoot();
    if (!QDir().mkpath(HelpFolder()))
        return false;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        // The path below the root keeps its place: ":/help/img/a.png" becomes HelpFolder() +
        // "/img/a.png". The first failure stops the copy, leaving the files already copied.
        if (!CopyOne(from, HelpFolder() + from.mid(root.size())))
            return false;
    }
    // Success also needs the index page, so an empty bundle counts as a failure.
    return QFile::exists(HelpIndexPath());
}

QString HelpIndexPath()
{
    return HelpFolder() + QStringLiteral("/index.html");
}

void SetBundledHelpRootForTest(const QString& root) { RootOverride() = root; }

} // namespace Platform
