#include "platform/cdvolume.h"

#include "platform/mounts.h"

#include <QRegularExpression>
#include <QDir>

namespace Platform {

bool IsCDMount(const QString& fileSystemType, const QString& device, const QString& mountPath)
{
    static const QStringList opticalTypes = {QStringLiteral("iso9660"), QStringLiteral("udf"),
                                             QStringLiteral("cdfs"), QStringLiteral("cdda")};
    if (opticalTypes.contains(fileSystemType, Qt::CaseInsensitive))
        return true;
    static const QRegularExpression opticalDevice(QStringLiteral("^/dev/(sr|scd|cdrom)"));
    if (opticalDevice.match(device).hasMatch())
        return true;
    // GVfs shows an audio CD as a FUSE folder named after the cdda backend.
    return mountPath.contains(QLatin1String("/cdda:"));
}

bool IsCDVolume(const QString& volumePath)
{
    if (volumePath.contains(QLatin1String("/cdda:")))
        return true;
    // The mount table answers for a disc that spins up slowly or a drive
    // that stopped answering; the disc itself is not asked.
    const std::optional<Mount> mount = MountOf(QDir::cleanPath(QDir(volumePath).absolutePath()), Mounts());
    if (!mount)
        return false;
    return IsCDMount(QString::fromLatin1(mount->type), mount->device, mount->mountPoint);
}

bool MediaTypeSaysCDROM(const QString& infoText)
{
    static const QRegularExpression line(
        QStringLiteral("Media Type[^\\r\\n]*"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = line.match(infoText);
    return match.hasMatch() && match.captured(0).contains(QLatin1String("CD-ROM"), Qt::CaseInsensitive);
}

} // namespace Platform
