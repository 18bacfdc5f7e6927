#include "platform/appnames.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace Platform {
namespace {
// The untranslated Name of the [Desktop Entry] group, or an empty text.
QString DesktopEntryName(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&file);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            if (inEntry)
                break;
            inEntry = line == QLatin1String("[Desktop Entry]");
        } else if (inEntry && line.startsWith(QLatin1String("Name"))) {
            const QString rest = line.mid(4).trimmed();
            if (rest.startsWith(QLatin1Char('=')))
                return rest.mid(1).trimmed();
        }
    }
    return QString();
}
} // namespace

QString AppDisplayName(const QString& path)
{
    const QFileInfo info(path);
    if (info.suffix() == QLatin1String("desktop")) {
        const QString name = DesktopEntryName(path);
        if (!name.isEmpty())
            return name;
    }
    return info.fileName();
}

} // namespace Platform
