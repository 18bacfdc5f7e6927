// Listing the favourites: one level of the document at a time (the top
// level or one category) in the Favorites list, with its title, the back
// button's state; the list then looks at the files and makes the missing
// thumbnails on its workers.
#include "mainwindow/varolune.h"

#include "app/varoalerts.h"
#include "app/varoglobals.h"
#include "favourites/favesdoc.h"
#include "ui/pictures/pictures.h"

#include <QElapsedTimer>
#include <QLabel>

namespace {

const QString kTopPath = QStringLiteral("favorites");

void SetLabel(QLabel* label, const QString& text)
{
    label->setText(text);
    label->repaint();
}

QString LoadingText(int index, int count)
{
    return QStringLiteral("Loading Files ( ") + QString::number(index) + QStringLiteral(" / ")
        + QString::number(count) + QStringLiteral(" )");
}

void SetBackButton(const MainControls& c, bool inCategory)
{
    SegViewButton* back = c.FaveBackBtn;
    if (inCategory) {
        back->setEnabled(true);
        back->NormalPicture = Pictures::Named(QStringLiteral("pbigoback"));
        back->setToolTip(QStringLiteral("Go Back to Main Favorites"));
    } else {
        back->NormalPicture = Pictures::Named(QStringLiteral("pbinogoback"));
        back->setToolTip(QString());
        back->setEnabled(false);
    }
    back->Update();
}

// The walk shared by both levels. False when the document could not be read;
// the rows listed before the failure stay.
bool ListLevel(const MainControls& c, const pugi::xml_node& node, const QString& path)
{
    ThumbBrowser* list = c.FavesLister;
    list->PrevsNeeded = false;
    list->DeleteAllRows();
    list->scrollToTop();
    list->SetListSize();
    // The progress text is drawn now and then, not for each of thousands of rows.
    QElapsedTimer shown;
    shown.start();
    int last = 0;
    int count = 0;
    // A document never loaded (nothing in it at all) has no favourites yet;
    // one that holds something but no root element cannot be read.
    if (!node && !VaroGlobals::favesxml.first_child())
        return true;
    const FavesDoc::Listing level = FavesDoc::ListLevel(node, path, [&](int index, int total) {
        last = index;
        count = total;
        if (shown.elapsed() >= 100) {
            SetLabel(c.FaveDirLabel, LoadingText(index, total));
            shown.restart();
        }
    });
    // The rows show at once; their files are looked at on workers, and the
    // missing thumbnails are made after that unless the listing failed.
    QVector<ThumbRow> rows;
    rows.reserve(level.entries.size());
    for (const FavesDoc::Entry& e : level.entries) {
        rows.append(e.category ? ThumbBrowser::FaveCatRow(e.name, e.path)
                               : ThumbBrowser::FaveRow(e.reference, e.name, e.kind, e.type, e.path, e.notes,
                                                       e.date));
    }
    list->AddFaveRows(rows, level.ok);
    if (!level.ok) {
        if (!level.entries.isEmpty())
            SetLabel(c.FaveDirLabel, LoadingText(last, count));
        VaroGlobals::AlertWarning(
            QStringLiteral("Varolune cannot read the Favorites XML file."),
            QStringLiteral("Please make sure that it is located in the Varolune folder in the Preferences directory."));
    }
    return level.ok;
}

} // namespace

void Varolune::LoadFavorites()
{
    SetBackButton(m_c, false);
    if (!ListLevel(m_c, VaroGlobals::favesxml.document_element(), kTopPath))
        return;
    selfavecat = QStringLiteral("0");
    favetitle = QStringLiteral("Main Favorites");
    SetLabel(m_c.FaveDirLabel, favetitle);
}

void Varolune::LoadFaveCategory(const pugi::xml_node& node, const QString& path, const QString& title)
{
    SetBackButton(m_c, true);
    if (!ListLevel(m_c, node, path))
        return;
    selfavecat = path;
    favetitle = title;
    SetLabel(m_c.FaveDirLabel, favetitle);
}

void Varolune::UpdateFaveList(const QVariantList& data, const QString& catpath)
{
    if (catpath != selfavecat || data.size() < 7)
        return;
    m_c.FavesLister->AddFavorite(data[4].toString(), data[1].toString(), data[2].toString(),
                                 data[3].toString(), data[0].toString(), data[5].toString(),
                                 data[6].toString());
}

void Varolune::FavesLister_ThumbPicsUpdated(int row, int count)
{
    SetLabel(m_c.FaveDirLabel, QStringLiteral("New Thumbnails ( ") + QString::number(row)
                                   + QStringLiteral(" / ") + QString::number(count) + QStringLiteral(" )"));
}
