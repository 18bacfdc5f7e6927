/*
 * Gives an item a kind and label from its name alone: the leftmost match of one case-insensitive
 * alternation of extensions, found anywhere in the name and not just at its end, becomes the
 * extension, and the folder or file rules turn it into a Kind. Files take the first kFiles row
 * whose code or extension equals it; folders are hidden, packages or plain folders. Detect asks
 * the file system only whether the path is a folder.
 */
#include "app/varoformat.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace VaroFormat {

QString sftype;

namespace {
const QRegularExpression& Extensions()
{
    // A function-local static is built once, with thread-safe initialisation, so worker threads
    // share one compiled expression.
    static const QRegularExpression expression = [] {
        // At one position the first listed alternative wins, so ".jpeg" is tried before ".jpg"; in
        // "a.mp3.jpg" the leftmost match ".mp3" decides, giving MP3.
        QRegularExpression e(QStringLiteral(
            "\\.pict|\\.pct|\\.jpeg|\\.jpg|\\.jp2|\\.tif|\\.gif|\\.psd|\\.png|\\.bmp|\\.tga|"
            "\\.mov|\\.mpeg|\\.mpg|\\.mp4|\\.avi|\\.m4v|\\.dv|\\.wmv|\\.wma|\\.aif|\\.wav|"
            "\\.mp3|\\.mp2|\\.m4a|\\.m4p|\\.m4b|\\.cda|\\.mid|\\.app|\\.bundle|\\.help|"
            "\\.iMovieProject|\\.band|\\.numbers|\\.rtfd|\\.wdgt|\\.fsproj|\\.scriv|\\.nib|"
            "\\.xcodeproj|\\.dcproj"),
            QRegularExpression::CaseInsensitiveOption);
        e.optimize();
        return e;
    }();
    return expression;
}

// One detection row: up to two type codes and two extensions, with unused slots left null, and the
// kind and label returned on a match.
struct FileRow {
    const char* codes[2];
    const char* extensions[2];
    const char* label;
    const char* kind;
};

// In order of testing; within a row each code is tested before its extension.
constexpr FileRow kFiles[] = {
    {{"GIFf"}, {".gif"}, "GIF", "image"},
    {{"PICT"}, {".pict", ".pct"}, "PICT", "image"},
    {{"JPEG"}, {".jpeg", ".jpg"}, "JPEG", "image"},
    {{"jp2 "}, {".jp2"}, "JPEG 2000", "image"},
    {{"TIFF"}, {".tif"}, "TIFF", "image"},
    {{"8BPS"}, {".psd"}, "Photoshop", "image"},
    {{"PNGf"}, {".png"}, "PNG", "image"},
    {{".BMP"}, {".bmp"}, "BMP", "image"},
    {{"TPIC"}, {".tga"}, "Targa", "image"},
    {{"M4A ", "M4P "}, {".m4a", ".m4p"}, "AAC", "audio"},
    {{"M4B "}, {".m4b"}, "AudioBook", "audio"},
    {{"MPG3"}, {".mp3"}, "MP3", "audio"},
    {{"MPG2"}, {".mp2"}, "MP2", "audio"},
    {{"AIFF"}, {".aif"}, "AIFF", "audio"},
    {{"WAVE"}, {".wav"}, "WAVE", "audio"},
    {{}, {".wma"}, "Windows Media", "audio"},
    {{"Midi"}, {".mid"}, "MIDI", "audio"},
    {{"mpg4"}, {".mp4"}, "MPEG-4", "video"},
    {{"M4V "}, {".m4v"}, "iTunes Video", "video"},
    {{"MooV"}, {".mov"}, "QuickTime", "video"},
    {{"VfW "}, {".avi"}, "AVI", "video"},
    {{}, {".wmv"}, "Windows Media", "video"},
    {{}, {".dv"}, "DV", "video"},
    {{"MPEG"}, {".mpeg", ".mpg"}, "MPEG", "video"},
    {{}, {".cda"}, "CD Audio", "audio"},
};

constexpr const char* kPackages[] = {
    ".app", ".bundle", ".help", ".iMovieProject", ".band", ".numbers", ".rtfd",
    ".wdgt", ".fsproj", ".scriv", ".nib", ".xcodeproj", ".dcproj"};

bool Same(const QString& text, const char* other)
{
    return other && text.compare(QLatin1String(other), Qt::CaseInsensitive) == 0;
}

Kind ClassifyFolder(const QString& name, const QString& extension)
{
    const Kind package{QStringLiteral("none"), QStringLiteral("None")};
    if (name.startsWith(QLatin1Char('.')))
        return Kind{};
    // Such a name matches ".dv", which is no package extension.
    if (name.contains(QLatin1String(".dvdproj"), Qt::CaseInsensitive))
        return package;
    // Package folders, whose extension is one of kPackages, get kind "none" rather than "folder".
    for (const char* ext : kPackages) {
        if (Same(extension, ext))
            return package;
    }
    return Kind{QStringLiteral("folder"), QStringLiteral("Folder")};
}

Kind ClassifyFile(const QString& extension, const QString& typeCode)
{
    for (const FileRow& row : kFiles) {
        // Slots are tested code 0, extension 0, code 1, extension 1; e.g. "clip.MOV" reaches the
        // QuickTime row and yields video.
        for (int i = 0; i < 2; ++i) {
            // Type codes are exact four-character texts; letter case is ignored
            // as in every text comparison of the detection.
            if (!typeCode.isEmpty() && Same(typeCode, row.codes[i]))
                return Kind{QLatin1String(row.kind), QLatin1String(row.label)};
            if (Same(extension, row.extensions[i]))
                return Kind{QLatin1String(row.kind), QLatin1String(row.label)};
        }
    }
    return Kind{QStringLiteral("none"), QStringLiteral("None")};
}
} // namespace

Kind Classify(const QString& name, bool isFolder, const QString& typeCode)
{
    // A name that is not valid text (a lone surrogate) cannot be searched.
    if (!QStringView(name).isValidUtf16())
        return Kind{QString(), QString(), true};
    const QRegularExpressionMatch match = Extensions().match(name);
    // With no match the extension is "NONE", which has no dot and so equals no listed extension: a
    // file then gets "none", a folder "folder".
    const QString extension = match.hasMatch() ? match.captured(0) : QStringLiteral("NONE");
    return isFolder ? ClassifyFolder(name, extension) : ClassifyFile(extension, typeCode);
}

Kind Detect(const QString& path)
{
    QString clean = path;
    // Trailing slashes go so that "photos/" yields the name "photos"; a lone "/" is kept.
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    const QFileInfo info(clean);
    // No classic type codes on Linux: detection goes by name alone.
    return Classify(info.fileName(), info.isDir(), QString());
}

} // namespace VaroFormat
