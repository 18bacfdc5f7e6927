/*
 * Builds the list's XML in memory from the map's values and hands the finished bytes to a single
 * atomic write, so a refused write leaves the earlier file as it was.
 */
#include "settings/externallist.h"

#include "platform/filerefs.h"
#include "platform/savefile.h"

namespace ExternalList {

QByteArray Text(const QMap<QString, QString>& apps)
{
    QByteArray text = "<?xml version=\"1.0\"?>\n<mmapps>\n";
    for (const QString& app : apps) {
        if (app.isEmpty())
            continue;
        // The encoded reference is Base64, so toLatin1 loses nothing.
        text += "<app>" + Platform::EncodeFileRef(app).toLatin1() + "</app>\n";
    }
    text += "</mmapps>\n";
    return text;
}

bool Save(const QString& file, const QMap<QString, QString>& apps, QString* error)
{
    return Platform::WriteFileAtomically(file, Text(apps), error);
}

} // namespace ExternalList
