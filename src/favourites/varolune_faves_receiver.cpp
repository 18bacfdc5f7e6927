// The main window as the message caster's receiver: the dialogs' and the
// preferences' reports become changes of the Browse and Favorites lists and
// of the player; and the renumbering of node paths after a removed row.
#include "mainwindow/varolune.h"

#include "app/varoglobals.h"
#include "browser/commands/listrows.h"
#include "favourites/favesdoc.h"
#include "media/player/movieplayer.h"

#include <QDebug>
#include <QFileInfo>

namespace {

// Every row, of whatever level, names its element again once the element at
// `removed` left its parent: the list can hold rows of another level than the
// one listed (categories added while a category is shown, a listing that
// stopped part way), so neither the listed level nor the removed row's place
// limits the walk.
void RenumberRows(ThumbBrowser* list, const QString& removed)
{
    // Only a path that goes through the removed element's parent and a step
    // of its name there ("favorites/cat[2]/file[") can change: every other
    // row of a long list is passed over at the cost of a comparison.
    const qsizetype open = removed.lastIndexOf(u'[');
    const QStringView through = QStringView(removed).left(open + 1);
    for (int row = 0; row < list->RowCount(); ++row) {
        const QString path = list->Cell(row, ThumbModel::PathCol);
        if (!path.startsWith(through))
            continue;
        const QString now = FavesDoc::AfterRemoval(path, removed);
        if (now != path)
            list->Model()->SetCell(row, ThumbModel::PathCol, now);
    }
}

} // namespace

void Varolune::UpdateFaveCats(const QString& removed)
{
    RenumberRows(m_c.FavesLister, removed);
}

void Varolune::UpdateFaveFiles(const QString& removed)
{
    RenumberRows(m_c.FavesLister, removed);
}

void Varolune::QFDataReceive(int code, const QVariantList& data)
{
    const auto text = [&data](int i) { return data.value(i).toString(); };
    ThumbBrowser* faves = m_c.FavesLister;
    switch (code) {
    case 101: {
        const QString folder = text(0);
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            m_c.ThumbsList->AddThumbnail(folder, QStringLiteral("folder"), QStringLiteral("Folder"));
        else
            qWarning().noquote() << "A new folder was reported that is not there:" << folder;
        break;
    }
    case 200:
        UpdateFaveList(data, FavesDoc::ParentPath(text(0)));
        break;
    case 209:
        UpdateFaveList(data, QStringLiteral("0"));
        break;
    case 201:
        faves->UpdateFavorite(text(3), text(0), text(1), text(2), text(4), text(5));
        break;
    case 202:
    case 203: {
        const int row = faves->ListIndex();
        if (row >= 0) {
            const QString moved = faves->Cell(row, ThumbModel::PathCol);
            ListRows::RemoveRow(faves, row);
            UpdateFaveFiles(moved);
        }
        break;
    }
    case 210:
        faves->AddFaveCat(text(1), text(0));
        break;
    case 211: {
        const int row = faves->ListIndex();
        if (row >= 0)
            ListRows::SetCell(faves, row, ThumbModel::NameCol, text(0));
        break;
    }
    case 301:
        m_c.ThumbsList->SetListSize();
        faves->SetListSize();
        m_c.SearchLister->SetListSize();
        if (m_c.MediaPlayer->HasMovie())
            ApplySoundPrefs(data.value(0).toInt() == 1, data.value(1).toInt() == 1,
                            data.value(2).toInt() == 1);
        break;
    default:
        break;
    }
}
