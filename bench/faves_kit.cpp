// The favourites benchmark's shared pieces: its figures printed, whether
// every save has landed, and the document of N favourites it lists.
#include "faves.h"

#include "app/xmlfile.h"
#include "favourites/favesdoc.h"
#include "platform/filerefs.h"

#include <QVector>
#include <cstdio>
#if __has_include("app/favesfilesaver.h")
#include "app/favesfilesaver.h"
#define FAVES_SAVED_ON_A_THREAD 1
#endif

namespace FavesBench {

void Print(const char* name, double value)
{
    std::printf("%s: %.1f\n", name, value);
    std::fflush(stdout);
}

// Every save handed over has landed; at once where saves are made in the
// command itself.
bool SavesLanded()
{
#ifdef FAVES_SAVED_ON_A_THREAD
    return FavesFileSaver::Instance().Finish(0);
#else
    return true;
#endif
}

// Favourites of several kinds over a few real files: pictures (looked up in
// the thumbnail cache), songs, folders and missing files.
QByteArray MakeDocument(int n, const QString& media)
{
    const QString kinds[][3] = {{"image", "JPEG", media + "/photo.jpg"},
                                {"audio", "MP3", media + "/song.mp3"},
                                {"folder", "Folder", media},
                                {"image", "JPEG", media + "/gone.jpg"}};
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("favorites");
    const int categories = 100;
    const int top = n / 10;
    QVector<pugi::xml_node> cats;
    for (int i = 0; i < n; ++i) {
        const auto& k = kinds[i % 4];
        const FavesDoc::Favourite fave{QStringLiteral("Favourite %1").arg(i), k[0], k[1],
                                       Platform::FileRefText(k[2]), QStringLiteral("notes %1").arg(i),
                                       QStringLiteral("2024-05-06 07:08:09")};
        if (i < top) {
            if (i % (top / categories + 1) == 0 && cats.size() < categories)
                cats.append(FavesDoc::AppendCategory(doc, QStringLiteral("Category %1").arg(cats.size() + 1)));
            FavesDoc::AppendFavourite(root, fave);
        } else {
            while (cats.size() < categories)
                cats.append(FavesDoc::AppendCategory(doc, QStringLiteral("Category %1").arg(cats.size() + 1)));
            FavesDoc::AppendFavourite(cats[i % categories], fave);
        }
    }
    return XmlFile::Text(doc);
}

} // namespace FavesBench
