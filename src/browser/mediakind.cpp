/*
 * Gives a path's media kind and format label, through VaroFormat::Detect when its header is
 * present, otherwise from the name alone: folders by a leading dot, files by their lowercased
 * suffix.
 */
#include "browser/mediakind.h"

#if __has_include("app/varoformat.h")
#include "app/varoformat.h"

MediaKind DetectMediaKind(const QString& path)
{
    const auto found = VaroFormat::Detect(path);
    return {found.kind, found.label};
}

#else
// Stand-in until the application's detection is available: by name alone.
#include <QFileInfo>
#include <QHash>

MediaKind DetectMediaKind(const QString& path)
{
    const QFileInfo info(path);
    // A folder whose name starts with a dot gets the empty kind that marks a hidden folder.
    if (info.isDir())
        return info.fileName().startsWith(u'.') ? MediaKind{} : MediaKind{"folder", "Folder"};
    static const QHash<QString, MediaKind> kinds = {
        {"jpg", {"image", "JPEG"}}, {"jpeg", {"image", "JPEG"}}, {"png", {"image", "PNG"}},
        {"gif", {"image", "GIF"}},  {"mp3", {"audio", "MP3"}},   {"wav", {"audio", "WAVE"}},
        {"aiff", {"audio", "AIFF"}}, {"mp4", {"video", "MPEG-4"}}, {"mov", {"video", "QuickTime"}},
    };
    // An unknown or missing suffix gives kind "none" with an empty label; "Photo.JPG" looks up
    // "jpg" and gives image, JPEG.
    return kinds.value(info.suffix().toLower(), MediaKind{"none", ""});
}
#endif
