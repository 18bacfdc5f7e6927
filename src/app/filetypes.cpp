/*
 * Keeps one table of the file kinds, built once on first need, and turns a kind into a file-dialog
 * filter. The enum below gives each kind's row in the table. Setup fills every row and is guarded
 * by a flag. AppExeMac calls Setup itself, so it works whoever calls it first.
 */
#include "app/filetypes.h"

#include <QStringList>
#include <array>

namespace FileTypes {
namespace {
// Each enumerator is the index of the row at the same position in Setup's list, and Count sizes
// the array, so a new kind needs its row at the same place in both.
enum Index {
    pVaroluneFile, pFolder, pDisk, pFaveAlias, pMacHelpAlias, pAppExeMac, pAppExeWin, pText,
    pImageJpeg, pImagePng, pApplicationPdf, pImageGif, pImageJpeg2000, pImagePict, pImageTiff,
    pImageXBmp, pImageXMacpaint, pImageXMacpict, pImageXQuicktime, pImageXTarga, pImagePsd,
    pImageXSgi, pImagePhotoshop, pAnyFile, Count
};

// A function-local static: the array exists on first call, whatever the order in which other files
// start up.
std::array<FileType, Count>& Set()
{
    static std::array<FileType, Count> set;
    return set;
}
bool g_built = false;
} // namespace

QString FileType::FilterText() const
{
    QStringList patterns;
    // Example: ".jpe;.jpg" gives "*.jpe *.jpg". SkipEmptyParts turns an empty extensions string
    // into no patterns, so the fallback below gives "Folder (*)".
    for (const QString& ext : extensions.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        patterns << QLatin1Char('*') + ext;
    if (patterns.isEmpty())
        patterns << QStringLiteral("*");
    return name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

void Setup()
{
    // The flag is set before the table is filled, so only the first call assigns it.
    if (g_built)
        return;
    g_built = true;
    Set() = {{
        {"VaroluneFile", "", "pref", "QFsp"},
        {"Folder", "", "fold", "????"},
        {"Disk", "", "disk", "????"},
        {"FaveAlias", "", "????", "????"},
        {"MacHelpAlias", "", "????", "????"},
        {"Application", ".desktop", "APPL", "????"},
        {"Windows Application", ".exe", "????", "????"},
        {"text", "", "TEXT", "R*ch"},
        {"image/jpeg", ".jfif;.jpe;.jpeg;.jpg", "JPEG", "prvw"},
        {"image/png", ".png", "PNGf", "ogle"},
        {"application/pdf", ".pdf", "PDF ", "prvw"},
        {"image/gif", ".gif", "GIFf", "prvw"},
        {"image/jpeg2000", ".jp2", "jp2 ", "ogle"},
        {"image/pict", ".pict;.pic;.pct", "PICT", "ttxt"},
        {"image/tiff", ".jfx;.tif;.tiff", "TIFF", "????"},
        {"image/x-bmp", ".bmp", "BMPf", "ogle"},
        {"image/x-macpaint", ".pntg;.pnt;.mac", "PNTG", "ogle"},
        {"image/x-macpict", ".pict", "PICT", "text"},
        {"image/x-quicktime", ".qtif;.qti", "qtif", "ogle"},
        {"image/x-targa", ".targa;.tga", "TPIC", "ogle"},
        {"image/psd", ".psd", "", ""},
        {"image/x-sgi", ".sgi;.rgb", ".SGI", "ogle"},
        {"image/photoshop", ".psd", "8BPS", "8BIM"},
        {"Any File", "", "????", "????"},
    }};
}

const FileType& AppExeMac()
{
    Setup();
    return Set()[pAppExeMac];
}

} // namespace FileTypes
