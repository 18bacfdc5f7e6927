// Listing the favourites: one level of the document at a time (the top
// level or one category) in the Favorites list, with its title, the back
// button's state; the list then looks at the files and makes the missing
// thumbnails on its workers.
#include "mainwindow/varolune.h"

#include "app/varoalerts.h"
#include "app/varoglobals.h"
#include "favourites/coalescedlabel.h"
#include "favourites/favesdoc.h"
#include "ui/pictures/pictures.h"

#include <QLabel>
#include <QTimer>
#include <memory>

namespace {

const QString kTopPath = QStringLiteral("favorites");

void SetLabel(QLabel* label, const QString& text)
{
    CoalescedLabel::Of(label)->ShowNow(text);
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

// A level is listed a part at a time, each part in one turn of the event
// loop, so a level of thousands of favourites never holds the window up.
constexpr int kPartRows = 400;

} // namespace

// The listing under way: the level and where its walk stands.
struct FaveListing {
    quint64 token = 0;
    QString path;
    QString title;
    bool inCategory = false;
    pugi::xml_node node;
    FavesDoc::Walk walk;
    quint64 generation = 0; // of the document when the walk began
};

void Varolune::ListFaveLevel(const pugi::xml_node& node, const QString& path, const QString& title,
                             bool inCategory)
{
    static quint64 tokens = 0;
    SetBackButton(m_c, inCategory);
    ThumbBrowser* list = m_c.FavesLister;
    list->PrevsNeeded = false;
    list->DeleteAllRows();
    list->scrollToTop();
    list->SetListSize();
    auto listing = std::make_shared<FaveListing>();
    listing->token = ++tokens;
    listing->path = path;
    listing->title = title;
    listing->inCategory = inCategory;
    listing->node = node;
    listing->generation = FavesDoc::Generation();
    faveListing = listing;
    // A document never loaded (nothing in it at all) has no favourites yet;
    // one that holds something but no root element cannot be read.
    if (!node && !VaroGlobals::favesxml.first_child()) {
        listing->walk.done = true;
        list->AddFaveRows({}, true);
        EndFaveListing();
        return;
    }
    ContinueFaveListing(listing->token);
}

void Varolune::ContinueFaveListing(quint64 token)
{
    const std::shared_ptr<FaveListing> listing = faveListing;
    if (!listing || listing->token != token || listing->walk.done)
        return;
    if (listing->generation != FavesDoc::Generation()) {
        // The document changed under the walk: the level is listed afresh
        // (the top level when the category is gone).
        const pugi::xml_node node = FavesDoc::Resolve(VaroGlobals::favesxml, listing->path);
        if (listing->inCategory && node)
            ListFaveLevel(node, listing->path, listing->title, true);
        else
            ListFaveLevel(VaroGlobals::favesxml.document_element(), kTopPath, QStringLiteral("Main Favorites"), false);
        return;
    }
    ThumbBrowser* list = m_c.FavesLister;
    const FavesDoc::Listing part = FavesDoc::ListMore(listing->node, listing->path, listing->walk, kPartRows);
    // The rows show at once; their files are looked at on workers, and the
    // missing thumbnails are made after the last part unless the listing
    // failed.
    QVector<ThumbRow> rows;
    rows.reserve(part.entries.size());
    for (const FavesDoc::Entry& e : part.entries) {
        rows.append(e.category ? ThumbBrowser::FaveCatRow(e.name, e.path)
                               : ThumbBrowser::FaveRow(e.reference, e.name, e.kind, e.type, e.path, e.notes,
                                                       e.date));
    }
    list->AddFaveRows(rows, part.ok && listing->walk.done);
    if (!part.ok) {
        if (part.failedAt > 0)
            SetLabel(m_c.FaveDirLabel, LoadingText(part.failedAt, listing->walk.count));
        faveListing.reset();
        VaroGlobals::AlertWarning(this,
            QStringLiteral("Varolune cannot read the Favorites XML file."),
            QStringLiteral("Please make sure that it is located in the Varolune folder in the Preferences directory."));
        return;
    }
    if (!listing->walk.done) {
        SetLabel(m_c.FaveDirLabel, LoadingText(listing->walk.index, listing->walk.count));
        QTimer::singleShot(0, this, [this, token] { ContinueFaveListing(token); });
        return;
    }
    EndFaveListing();
}

void Varolune::EndFaveListing()
{
    const std::shared_ptr<FaveListing> listing = faveListing;
    faveListing.reset();
    selfavecat = listing->inCategory ? listing->path : QStringLiteral("0");
    favetitle = listing->title;
    SetLabel(m_c.FaveDirLabel, favetitle);
}

void Varolune::LoadFavorites()
{
    ListFaveLevel(VaroGlobals::favesxml.document_element(), kTopPath, QStringLiteral("Main Favorites"), false);
}

void Varolune::LoadFaveCategory(const pugi::xml_node& node, const QString& path, const QString& title)
{
    ListFaveLevel(node, path, title, true);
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
    CoalescedLabel::Of(m_c.FaveDirLabel)
        ->ShowSoon(QStringLiteral("New Thumbnails ( ") + QString::number(row) + QStringLiteral(" / ")
                   + QString::number(count) + QStringLiteral(" )"));
}
