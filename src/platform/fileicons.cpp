/*
 * Finds a theme icon for a MIME type and caches it. Lookup tries icon names in order and returns
 * the first the theme has. IconForMime keeps one icon per MIME name, and PictureForMime keeps one
 * drawn square per name and size. EnsureTheme runs once, before the first lookup, adding the XDG
 * icon folders and Breeze.
 */
#include "platform/fileicons.h"

#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QPainter>
#include <QStandardPaths>

namespace FileIcons {
namespace {

void EnsureTheme()
{
    // A static's initialiser runs once, so the theme setup happens on the first lookup only.
    static const bool done = [] {
        // Without a desktop's platform theme Qt searches only its resources;
        // the XDG icon folders hold the themes.
        QStringList paths = QIcon::themeSearchPaths();
        const QStringList xdg = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                          QStringLiteral("icons"),
                                                          QStandardPaths::LocateDirectory);
        for (const QString& dir : xdg)
            if (!paths.contains(dir))
                paths << dir;
        QIcon::setThemeSearchPaths(paths);
        QIcon::setFallbackThemeName(QStringLiteral("breeze"));
        const QString name = QIcon::themeName();
        if (name.isEmpty() || name == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("breeze"));
        return true;
    }();
    Q_UNUSED(done);
}

QIcon Lookup(const QString& mimeName)
{
    EnsureTheme();
    const QMimeType mime = QMimeDatabase().mimeTypeForName(mimeName);
    QStringList names;
    // Tried in order: the type's own icon, its generic one, "folder" for directories, then two
    // plain names; image/jpeg tries image-jpeg before image-x-generic.
    if (mime.isValid())
        names << mime.iconName() << mime.genericIconName();
    if (mimeName == QLatin1String("inode/directory"))
        names << QStringLiteral("folder");
    names << QStringLiteral("unknown") << QStringLiteral("text-x-generic");
    for (const QString& n : std::as_const(names)) {
        if (!n.isEmpty() && QIcon::hasThemeIcon(n))
            return QIcon::fromTheme(n);
    }
    // A null icon when no name is found; it is cached too, so the search is not repeated.
    return QIcon();
}

} // namespace

QString MimeName(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("inode/directory");
    // By extension alone, so the file is never opened; an unknown extension gives
    // application/octet-stream.
    return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).name();
}

QIcon IconForMime(const QString& mimeName)
{
    static QHash<QString, QIcon> cache;
    auto it = cache.find(mimeName);
    if (it == cache.end())
        it = cache.insert(mimeName, Lookup(mimeName));
    return *it;
}

QIcon IconForFile(const QString& path) { return IconForMime(MimeName(path)); }

QImage PictureForMime(const QString& mimeName, int size)
{
    static QHash<QPair<QString, int>, QImage> cache;
    const auto key = qMakePair(mimeName, size);
    auto it = cache.find(key);
    if (it != cache.end())
        return *it;
    // Cleared to transparent first, so a null pixmap still gives a transparent square, which is
    // cached as well.
    QImage pic(size, size, QImage::Format_ARGB32_Premultiplied);
    pic.fill(Qt::transparent);
    const QPixmap pm = IconForMime(mimeName).pixmap(size, size);
    if (!pm.isNull()) {
        QPainter p(&pic);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // pixmap() may return one smaller than asked; it is scaled to fill the whole square.
        p.drawPixmap(QRect(0, 0, size, size), pm);
    }
    return *cache.insert(key, pic);
}

QImage PictureForFile(const QString& path, int size) { return PictureForMime(MimeName(path), size); }

} // namespace FileIcons
