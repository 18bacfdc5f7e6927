#include "platform/appnames.h"

#include "platform/userfile.h"

#include <QFileInfo>
#include <QTextStream>

namespace Platform {
namespace {
// Far more than any real desktop entry; what lies past it is not read.
constexpr qint64 kMaxDesktopEntryBytes = 1 << 20;

// The untranslated Name of the [Desktop Entry] group, or an empty text.
QString DesktopEntryName(const QString& path)
{
    // Anybody may leave a FIFO or a device under an application's name; it
    // is no desktop entry, and it is not waited on.
    const std::optional<QByteArray> bytes = UserFile::ReadAll(path, kMaxDesktopEntryBytes);
    if (!bytes)
        return QString();
    QTextStream in(*bytes);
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
