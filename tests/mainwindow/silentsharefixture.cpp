/*
 * Runs every test of the main window against a share that can be stalled, next to a local "near"
 * folder that holds the same files. initTestCase writes the pictures, a video and a song into the
 * near folder and copies them to the share's source. It then opens and closes one window, so that
 * the costs of a first run are paid before any row. Before each row, init puts victim.jpg back on
 * both sides, starts a new alert recorder and window, and puts known text on the clipboard;
 * cleanup releases the share and destroys the window before the next row. The helpers between them
 * drive the window and wait for it.
 */
#include "silentsharefixture.h"

#include "app/quitcommand.h"
#include "app/varoglobals.h"
#include "browser/commands/itemlook.h"
#include "browser/listing/browselisting.h"
#include "browser/thumbs/thumbbrowser.h"
#include "browser/thumbs/thumbcache.h"
#include "effects/editor/imgeffectswin.h"
#include "effects/editor/picturesaver.h"
#include "mainwindow/pagepanel.h"
#include "media/player/movie.h"
#include "media/player/movieplayer.h"
#include "media/player/playerfixtures.h"
#include "media/view/mediumwaitsign.h"
#include "media/view/shownpicture.h"
#include "media/view/viewfixtures.h"
#include "platform/pictureclipboard.h"
#include "platform/quit.h"
#include "ui/controls/radpicview.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QtTest>

using namespace ViewFixtures;

// init puts this on the clipboard so that a row can tell whether the program replaced it.
const QString SilentShareFixture::kUsersText = QStringLiteral("the user's own text");

QString SilentShareFixture::Folder(Where where) const
{
    // Far is the share's mounted folder and Near is a subfolder of m_dir; since initTestCase
    // copies each near file to the share, the same name exists on both sides.
    return where == Where::Far ? m_share->Mounted() : m_dir.filePath(QStringLiteral("near"));
}

QString SilentShareFixture::File(Where where, const QString& name) const
{
    return Folder(where) + QLatin1Char('/') + name;
}

const MainControls& SilentShareFixture::C() const
{
    return m_w->Controls();
}

void SilentShareFixture::Stall()
{
    m_share->StallEverything();
    QTest::qWait(100);  // the share's program takes the stall by a signal
}

void SilentShareFixture::Release()
{
    m_share->Release();
}

bool SilentShareFixture::WaitFor(const std::function<bool()>& done, int ms)
{
    return QTest::qWaitFor(done, ms);
}

bool SilentShareFixture::ShowPicture(const QString& path, bool fitted)
{
    // The scale setting is changed only when it differs from the one asked for.
    if (m_w->ScaleCheck != fitted)
        m_w->ActionScaleFit();
    C().ViewTabs->SetValue(0);
    m_w->LoadMediaFile(path, QStringLiteral("image"), QStringLiteral("JPEG"), false, false);
    // True once the window has finished opening this very file within a minute and, for a fitted
    // view, the canvas holds a reduced picture.
    return WaitFor([&] { return !m_w->PictureShow().Opening() && m_w->PictureShow().ShownFile() == path; }, 60000)
        && (!fitted || C().MediaCanvas->HoldsReduced());
}

bool SilentShareFixture::LoadInPlayer(const QString& path, bool video)
{
    C().ViewTabs->SetValue(1);
    // The formats passed here match the clip.ogv and song.mp3 written by initTestCase.
    if (video)
        m_w->PlayVideoFile(path, QStringLiteral("Ogg"), false);
    else
        m_w->PlayAudioFile(path, QStringLiteral("MP3"));
    m_w->selmediafile = path;  // as the list's click sets it
    m_w->selmediakind = video ? QStringLiteral("video") : QStringLiteral("audio");
    // True only when the player has stopped opening and actually holds a movie, so a failed open
    // returns false.
    return WaitFor([&] { return !C().MediaPlayer->IsOpening(); }, 60000) && C().MediaPlayer->HasMovie();
}

bool SilentShareFixture::ListAndSelect(const QString& folder, const QString& name)
{
    C().MediaTabs->SetValue(0);
    m_w->LoadMediaFile(folder, QStringLiteral("folder"), QStringLiteral("Folder"), false, false);
    // The folder is listed once its look answered, which a busy machine may
    // delay past this call: until then the list still shows the folder before.
    const auto listed = [&] {
        return !m_w->ItemLooks().Waiting() && m_w->selthumbdir == folder && !m_w->ListingRunning();
    };
    if (!WaitFor(listed, 60000))
        return false;
    // An item whose look answered late joins the list after the listing.
    ThumbBrowser* list = C().ThumbsList;
    int row = -1;
    // Column 1 holds the item's name; the comma expression stores the row that was found and ends
    // the search.
    const auto find = [&] {
        for (int r = 0; r < list->RowCount(); ++r)
            if (list->Cell(r, 1) == name)
                return row = r, true;
        return false;
    };
    if (!WaitFor(find, 60000))
        return false;
    // Selecting the row is what sets selmediafile, so the helper waits for it to name folder/name
    // before returning.
    list->clearSelection();
    list->selectRow(row);
    return WaitFor([&] { return m_w->selmediafile == folder + QLatin1Char('/') + name; }, 60000);
}

ImgEffectsWin* SilentShareFixture::OpenEffects(const QString& path)
{
    // Top-level windows are noted first, so that only an ImgEffectsWin opened by this call is
    // returned; if none opened, the result is nullptr.
    QSet<QWidget*> before;
    for (QWidget* w : QApplication::topLevelWidgets())
        before.insert(w);
    m_w->selmediafile = path;
    m_w->selmediakind = QStringLiteral("image");
    C().ViewTabs->SetValue(0);
    m_w->ActionImgEffects();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* effects = qobject_cast<ImgEffectsWin*>(w); effects && !before.contains(w))
            return effects;
    return nullptr;
}

void SilentShareFixture::OpenAndCloseEffectsTwice(const QString& path)
{
    for (int i = 0; i < 2; ++i) {
        // A QPointer becomes null once the window is destroyed, which lets the wait below see that
        // the close has finished.
        const QPointer<ImgEffectsWin> effects = OpenEffects(path);
        QVERIFY(effects);
        QTest::qWait(200);
        QVERIFY(effects->Busy());  // still opening
        effects->close();
        QVERIFY(WaitFor([&] { return !effects; }, 10000));
    }
}

bool SilentShareFixture::WaitSignFor(const QString& path) const
{
    // Over the picture view, or in the Browse page's label for a row chosen.
    const QStringList texts{MediumWaitSign::Text(path), BrowseListing::WaitingText(QFileInfo(path).fileName())};
    // Any visible label among the window's children that shows either text counts.
    for (const QLabel* note : m_w->findChildren<QLabel*>())
        if (note->isVisible() && texts.contains(note->text()))
            return true;
    return false;
}

bool SilentShareFixture::PlayerNoticeFor(const QString& path) const
{
    // Both the text and its being shown are needed, since a notice can hold text while it is
    // hidden.
    return C().MediaPlayer->Notice() == MediumWaitSign::Text(path) && C().MediaPlayer->NoticeShown();
}

bool SilentShareFixture::ClipboardHasUsersText()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime && mime->hasText() && mime->text() == kUsersText;
}

QSize SilentShareFixture::CopiedSize()
{
    return PictureClipboard::OwnPicture(QGuiApplication::clipboard()->mimeData()).size();
}

qint64 SilentShareFixture::QuitMs()
{
    // Milliseconds from the quit command to the platform's quit request, or -1 if no request came
    // within a minute.
    QElapsedTimer took;
    took.start();
    VaroGlobals::QuitCommand();
    if (!WaitFor([] { return Platform::QuitRequested(); }, 60000))
        return -1;
    return took.elapsed();
}

void SilentShareFixture::initTestCase()
{
    // The window is destroyed after the warm-up and after each row, and the application must keep
    // running past that.
    qApp->setQuitOnLastWindowClosed(false);
    Movie::SetFakeSinks(true);
    QDir().mkpath(VaroGlobals::PrefsFolder());
    // The thumbnail cache's database is created in the preferences folder before any window is
    // made.
    VaroThumbCache::CreateDB(VaroGlobals::PrefsFolder() + QStringLiteral("/Thumbnail Cache.rsd"));
    m_share = std::make_unique<TestUtils::StalledShare>(TestUtils::StalledShare::Medium{});
    // Without a mounted share the whole case is skipped, with the reason it gives.
    if (!m_share->IsMounted())
        QSKIP(qPrintable(m_share->Why()));
    const QString near = Folder(Where::Near);
    QVERIFY(QDir().mkpath(near));
    // Three pictures of different sizes; big.jpg, at 3000 by 2000, is the largest of them.
    QVERIFY(WriteAll(near + QStringLiteral("/photo.jpg"), Jpeg(HalfAndHalf(400, 300))));
    QVERIFY(WriteAll(near + QStringLiteral("/second.jpg"), Jpeg(HalfAndHalf(300, 200))));
    QVERIFY(WriteAll(near + QStringLiteral("/big.jpg"), Jpeg(HalfAndHalf(3000, 2000))));
    // Ten seconds, so that a seek has somewhere to go.
    m_haveVideo = PlayerFixtures::WriteVideo(near + QStringLiteral("/clip.ogv"), 320, 240, 250);
    // m_haveVideo and m_haveSong record whether writing succeeded, and the video warm-up below is
    // skipped when it did not.
    m_haveSong = PlayerFixtures::WriteMp3(near + QStringLiteral("/song.mp3"), 3, true);
    for (const QString& name : QDir(near).entryList(QDir::Files))
        QVERIFY(QFile::copy(near + QLatin1Char('/') + name, m_share->Source() + QLatin1Char('/') + name));
    // What a program does once, the first time (its decoder processes and
    // the player's plug-ins started, libraries read from the disk), is done
    // here, so that no row counts it as a hold of its window.
    m_w = std::make_unique<Varolune>();
    m_w->show();
    QVERIFY(ShowPicture(File(Where::Near, QStringLiteral("photo.jpg")), false));
    QVERIFY(!m_haveVideo || LoadInPlayer(File(Where::Near, QStringLiteral("clip.ogv")), true));
    const QPointer<ImgEffectsWin> effects = OpenEffects(File(Where::Near, QStringLiteral("photo.jpg")));
    QVERIFY(WaitFor([&] { return effects && !effects->Busy(); }, 60000));
    // The effects window is deleted directly once it has finished loading, before the window that
    // opened it goes.
    delete effects.data();
    m_w.reset();
}

void SilentShareFixture::init()
{
    // Without the share no row can run, so each row is skipped as well.
    if (!m_share || !m_share->IsMounted())
        QSKIP("no share");
    // The file a row deletes is there again on both sides.
    const QByteArray victim = Jpeg(HalfAndHalf(40, 30));
    // A row may delete victim.jpg, so it is written again on both sides before every row.
    QVERIFY(WriteAll(File(Where::Near, QStringLiteral("victim.jpg")), victim));
    QVERIFY(WriteAll(m_share->Source() + QStringLiteral("/victim.jpg"), victim));
    m_alerts = std::make_unique<TestUtils::AlertRecorder>();
    m_w = std::make_unique<Varolune>();
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    QGuiApplication::clipboard()->setText(kUsersText);
}

void SilentShareFixture::cleanup()
{
    // What the share held goes on now; nothing of it may reach a later row.
    Release();
    // Effects windows are top-level and not owned by m_w, so they are scheduled for deletion on
    // their own; the wait below lets those deletions and the released work run.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<ImgEffectsWin*>(w))
            w->deleteLater();
    m_w.reset();
    QTest::qWait(500);
    m_alerts.reset();
    // The save-choice hook and the quit request are reset so that neither carries over into the
    // next row.
    PictureSaver::SetChooseHook({});
    Platform::ResetQuitRequest();
}

void SilentShareFixture::cleanupTestCase()
{
    m_share.reset();
}
