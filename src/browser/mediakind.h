#pragma once
// The media kind and format label of a found item, as the search lists it.
// Thread-safe: the search calls it from its worker thread.
#include <QString>

struct MediaKind {
    QString kind;   // "folder", "image", "audio", "video", "none", or empty for a hidden folder
    QString label;  // the format label ("JPEG", "MP3", "Folder", ...)
};

MediaKind DetectMediaKind(const QString& path);
