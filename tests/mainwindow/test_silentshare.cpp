// Every command a user gives to a file, given to a file of a share that
// stopped answering (every call into it held), with the same file on this
// machine beside it. Each row: the window's thread is never held by the
// share; the same command on this machine's file completes meanwhile; where
// the user waits, the waiting sign or an alert says so; and Quit ends.
//
// How the window's hold is measured: the shared GUI probe's 1 ms tick
// (gui_max_stall_ms), and of each gap between its ticks the part the window's
// thread was blocked (neither running nor waiting for a processor). A thread
// held by the share is blocked for the whole stall: until the command gives
// up on its own, or until the watchdog lets the share go, a minute and more.
// A free one blocks only between its ticks and in the short calls of the
// system that are no medium's (a program started, the print system asked),
// which a loaded machine stretches past 100 ms now and then, as it stretches
// the window's waits for its own helper threads. So the row holds the
// blocked part to a bound that a busy machine keeps and a held window never
// does (300 ms, stretched as far as the machine stretched the window's own
// time in the row); both figures are printed, to be read against the
// window's own 100 ms.
#include "silentsharefixture.h"

#include "guistall.h"

#include "browser/commands/browsecontrols.h"
#include "browser/commands/celleditor.h"
#include "effects/editor/imgeffectswin.h"
#include "effects/editor/picturesaver.h"
#include "mainwindow/pagepanel.h"
#include "media/player/movieplayer.h"
#include "media/view/mediadialogs.h"
#include "media/view/shownpicture.h"
#include "platform/pictureclipboard.h"
#include "platform/revealfile.h"
#include "media/view/viewfixtures.h"
#include "testutils/filebytes.h"
#include "testutils/printtopdf.h"
#include "testutils/testmain.h"
#include "testutils/threadtimes.h"
#include "ui/controls/canvasslider.h"
#include "ui/controls/radpicview.h"
#include "browser/thumbs/rowcolorlist.h"
#include "browser/thumbs/thumbbrowser.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLineEdit>
#include <QTimer>

namespace {

enum Command {
    Show, FitOff, Turn, CopyWhole, CopyFitted, Export, Print, SlideshowStep,
    Play, Pause, TrackStart, SliderSeek, FrameCopy, FramePrint, Properties, SongTags,
    EffectsOpen, EffectsPaste, EffectsSave, AddFavorite, Reveal, OpenWith, Delete, Rename, Quit,
};

// What the user is shown while the far file keeps the command waiting.
enum Waits { Nothing, ViewSign, PlayerSign, Alert };

// The blocked part of a gap of the window's thread, at most (see above).
constexpr qint64 kHeldBoundMs = 300;
constexpr qint64 kQuitBoundMs = 3000;
// Generous: this machine's file is never waited for as long as the share.
constexpr int kNearWithinMs = 40000;

// The bound on the blocked part, stretched as far as the machine stretched
// the window's own time in the row: a wait of the window for its own helper
// threads (a paint's scaling spread over Qt's pool, the print system) counts
// as blocked while those threads wait for a processor. At most fivefold, far
// below a hold by the share, which lasts until the watchdog.
qint64 HeldBoundMs(const ThreadTimes::Times& from, const ThreadTimes::Times& to)
{
    const qint64 ran = to.ran - from.ran;
    const qint64 waited = to.waited - from.waited;
    const double stretch = ran > 0 ? double(ran + waited) / double(ran) : 1.0;
    return qint64(double(kHeldBoundMs) * qBound(1.0, stretch, 5.0));
}

} // namespace

class TestSilentShare : public SilentShareFixture {
    Q_OBJECT

    QPointer<ImgEffectsWin> m_effects;
    QString m_revealed;

    static bool Player(int c) { return c >= Play && c <= SongTags && c != Properties; }
    static bool Listed(int c) { return c == SlideshowStep || c >= AddFavorite && c < Quit; }
    static bool Fitted(int c) { return c == FitOff || c == CopyFitted || c == Export || c == Print; }
    static QString Name(int c)
    {
        if (Fitted(c))
            return QStringLiteral("big.jpg");
        if (Player(c))
            return c == SongTags ? QStringLiteral("song.mp3") : QStringLiteral("clip.ogv");
        if (c == Delete || c == Rename)
            return QStringLiteral("victim.jpg");
        return QStringLiteral("photo.jpg");
    }
    QString Out(Where where, const char* name) const
    {
        return m_dir.filePath((where == Where::Far ? QStringLiteral("far ") : QStringLiteral("near "))
                              + QString::fromLatin1(name));
    }

    // The window as the command finds it: the file shown, loaded or selected.
    void Prepare(int c, Where where)
    {
        const QString file = File(where, Name(c));
        if (Listed(c)) {
            QVERIFY(ListAndSelect(Folder(where), Name(c)));
            QVERIFY(WaitFor([&] { return !m_w->PictureShow().Opening(); }, 60000));
        } else if (Player(c) && c != SongTags) {
            QVERIFY(LoadInPlayer(file, true));
            if (c == Play)
                m_w->PlayControlBtn_Action();  // paused, to be played again
            if (c == TrackStart)
                QVERIFY(WaitFor([&] { return m_w->GetPlayerPosition() > 2; }, 30000));
            if (c == FrameCopy || c == FramePrint)
                C().MediaPlayer->Stop();
        } else if (c == Show || c == Properties || c >= EffectsOpen) {
            if (c == EffectsPaste || c == EffectsSave) {
                if (where == Where::Far)
                    return;
                m_effects = OpenEffects(file);
                QVERIFY(m_effects);
                QVERIFY2(WaitFor([&] { return m_effects && !m_effects->Busy(); }, kNearWithinMs),
                         "the effects window stays \"Opening...\"");
            }
        } else if (c != SongTags) {
            QVERIFY(ShowPicture(file, Fitted(c)));
        }
    }

    void Act(int c, Where where)
    {
        const QString file = File(where, Name(c));
        switch (c) {
        case Show: m_w->LoadMediaFile(file, "image", "JPEG", false, false); break;
        case FitOff: m_w->ActionScaleFit(); break;
        case Turn: m_w->ActionsRotate(QStringLiteral("90° CW")); break;
        case CopyWhole: case CopyFitted: case FrameCopy: m_w->CopyShownMedia(); break;
        case Export:
            MediaDialogs::SetSaveHook([path = Out(where, "export.png")](const QString&, const QStringList& f,
                                                                        QString* filter) {
                *filter = f.value(0);
                return path;
            });
            m_w->SaveCurrentImage();
            MediaDialogs::SetSaveHook({});
            break;
        case Print: case FramePrint: {
            const auto printing = TestUtils::PrintToPdf(Out(where, "page.pdf"));
            m_w->PrintShownMedia();
            break;
        }
        case SlideshowStep: m_w->SShowTimer_Action(); break;
        case Play: case Pause: m_w->PlayControlBtn_Action(); break;
        case TrackStart: m_w->PlayBeginBtn_Action(); break;
        case SliderSeek:
            C().PlaySlider->value = 7;
            m_w->PlaySlider_MouseUp(3, 3);
            break;
        case Properties:
            m_w->selmediafile = file;
            m_w->ShowFileProps(file, QStringLiteral("image"), QStringLiteral("JPEG"));
            break;
        case SongTags:
            C().ViewTabs->SetValue(1);
            m_w->selmediafile = file;
            m_w->selmediakind = QStringLiteral("audio");
            m_w->PlayAudioFile(file, QStringLiteral("MP3"));
            break;
        case EffectsOpen: case EffectsPaste: case EffectsSave:
            if (where == Where::Far) {
                OpenAndCloseEffectsTwice(file);
            } else if (c == EffectsOpen) {
                m_effects = OpenEffects(file);
            } else if (c == EffectsPaste) {
                PictureClipboard::Publish(ViewFixtures::HalfAndHalf(33, 22));
                m_effects->_EditPaste_Action();
            } else {
                PictureSaver::SetChooseHook([path = Out(where, "effects.png")](const QString&) { return path; });
                m_effects->_FileSaveFinalAs_Action();
            }
            break;
        case AddFavorite:
            QTimer::singleShot(300, [] {
                if (auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                    sheet->reject();
            });
            m_w->ActionsFaves(QStringLiteral("Add Favorite"));
            break;
        case Reveal:
            Platform::SetShowItemsHook([this](const QString& uri) {
                m_revealed = uri;
                return true;
            });
            m_w->ActionsEdit(QStringLiteral("Show in Finder"));
            Platform::SetShowItemsHook({});
            break;
        case OpenWith: m_w->OpenSelectedWith(QStringLiteral("marker"), OpenWithScript()); break;
        case Delete: m_w->ActionsEdit(QStringLiteral("Delete Item")); break;
        case Rename: m_w->ActionsEdit(QStringLiteral("Rename Item")); break;
        case Quit:
            if (where == Where::Far) {
                m_w->LoadMediaFile(file, "image", "JPEG", false, false);
                m_effects = OpenEffects(file);
            }
            break;
        }
    }

    // The same command on this machine's file has done its work.
    bool Completed(int c)
    {
        const QString file = File(Where::Near, Name(c));
        const RadPicView* view = C().MediaCanvas;
        const auto shown = [&](const QString& path) {
            return !m_w->PictureShow().Opening() && m_w->PictureShow().ShownFile() == path;
        };
        switch (c) {
        case Show: return shown(file);
        case FitOff: return !view->HoldsReduced() && view->Picture().size() == QSize(3000, 2000);
        case Turn: return !m_w->PictureShow().Turning() && view->Picture().size() == QSize(300, 400);
        case CopyWhole: return CopiedSize() == QSize(400, 300);
        case CopyFitted: return CopiedSize() == QSize(3000, 2000);
        case Export: return QImageReader(Out(Where::Near, "export.png")).size() == QSize(3000, 2000);
        case Print: case FramePrint: return PdfWritten(Out(Where::Near, "page.pdf"));
        case SlideshowStep: return m_w->selmediafile != file && shown(m_w->selmediafile);
        case Play: case Pause: return m_w->IsMoviePlaying == (c == Play);
        case TrackStart: return m_w->GetPlayerPosition() < 1.5;
        case SliderSeek: return m_w->GetPlayerPosition() >= 6.5;
        case FrameCopy: return CopiedSize() == QSize(320, 240);
        case Properties: return PropsRow(QStringLiteral("File Name: ")) == QStringLiteral("photo.jpg");
        case SongTags:
            return !C().MediaPlayer->IsOpening() && C().MediaPlayer->HasMovie()
                && !PropsRow(QStringLiteral("Title: ")).isEmpty();
        case EffectsOpen: case EffectsPaste:
            return m_effects && !m_effects->Busy()
                && m_effects->PreviewPicture().size() == (c == EffectsOpen ? QSize(400, 300) : QSize(33, 22));
        case EffectsSave: return m_effects && !m_effects->Busy() && QFile::exists(Out(Where::Near, "effects.png"));
        case AddFavorite: return !QApplication::activeModalWidget();
        case Reveal: return m_revealed == QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
        case OpenWith: return TestUtils::ReadAll(m_dir.filePath(QStringLiteral("marker"))).trimmed() == file.toUtf8();
        case Delete: return !QFile::exists(file);
        case Rename: return BrowseControls::Editor(*m_w).IsOpen();
        case Quit: return true;
        }
        return false;
    }

    bool Waiting(int waits, const QString& far) const
    {
        switch (waits) {
        case ViewSign: return WaitSignFor(far);
        case PlayerSign: return PlayerNoticeFor(far);
        case Alert: return !m_alerts->alerts.isEmpty();
        }
        return true;
    }

    QString PropsRow(const QString& label) const
    {
        for (int r = 0; r < C().FilePropsList->rowCount(); ++r)
            if (C().FilePropsList->Cell(r, 0) == label)
                return C().FilePropsList->Cell(r, 1);
        return {};
    }
    static bool PdfWritten(const QString& pdf) { return TestUtils::ReadAll(pdf).contains("%%EOF"); }
    QString OpenWithScript() const
    {
        const QString script = m_dir.filePath(QStringLiteral("open-with.sh"));
        if (!QFile::exists(script)) {
            TestUtils::WriteAll(script, "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/marker\"\n");
            QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        return script;
    }

private Q_SLOTS:
    void everyCommand_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("waits");
        QTest::newRow("click to show") << int(Show) << int(ViewSign);
        QTest::newRow("Scale to Fit off") << int(FitOff) << int(Nothing);
        QTest::newRow("turn") << int(Turn) << int(Nothing);
        QTest::newRow("Copy of a picture shown whole") << int(CopyWhole) << int(Nothing);
        QTest::newRow("Copy Special of a fitted picture") << int(CopyFitted) << int(ViewSign);
        QTest::newRow("Export") << int(Export) << int(ViewSign);
        QTest::newRow("Print") << int(Print) << int(ViewSign);
        QTest::newRow("slideshow step") << int(SlideshowStep) << int(ViewSign);
        QTest::newRow("play") << int(Play) << int(Nothing);
        QTest::newRow("pause") << int(Pause) << int(Nothing);
        QTest::newRow("seek by Track Start") << int(TrackStart) << int(Nothing);
        QTest::newRow("seek by the slider") << int(SliderSeek) << int(Nothing);
        QTest::newRow("frame Copy") << int(FrameCopy) << int(PlayerSign);
        QTest::newRow("frame Print") << int(FramePrint) << int(PlayerSign);
        QTest::newRow("properties rows") << int(Properties) << int(Nothing);
        QTest::newRow("song whose first read never returns") << int(SongTags) << int(Alert);
        QTest::newRow("Image Effects open") << int(EffectsOpen) << int(Nothing);
        QTest::newRow("paste into Image Effects") << int(EffectsPaste) << int(Nothing);
        QTest::newRow("Save Final in Image Effects") << int(EffectsSave) << int(Nothing);
        QTest::newRow("Add to Favorites") << int(AddFavorite) << int(Nothing);
        QTest::newRow("Reveal") << int(Reveal) << int(Alert);
        QTest::newRow("Open with") << int(OpenWith) << int(Nothing);
        QTest::newRow("Delete") << int(Delete) << int(Alert);
        QTest::newRow("Rename") << int(Rename) << int(Alert);
        QTest::newRow("Quit with work held") << int(Quit) << int(ViewSign);
    }

    void everyCommand()
    {
        QFETCH(int, command);
        QFETCH(int, waits);
        if ((Player(command) && command != SongTags && !m_haveVideo) || (command == SongTags && !m_haveSong))
            QSKIP("encoder missing");
        // The slideshow waits for the row after the one shown.
        const QString far = File(Where::Far, command == SlideshowStep ? QStringLiteral("second.jpg") : Name(command));
        Prepare(command, Where::Far);
        if (QTest::currentTestFailed())
            return;
        Stall();
        // A window held by the share is let go in the end, so that its row
        // fails by the hold measured instead of hanging; this machine's file
        // has long had its answer by then, however busy the machine.
        TestUtils::ShareWatchdog watchdog(*m_share, command == SongTags ? 150000 : 90000);
        GuiStallProbe probe(GuiStallProbe::Count::GapsAndBlocked);
        const ThreadTimes::Times windowFrom = ThreadTimes::ThisThread();
        Act(command, Where::Far);
        // The song's opening gives up after its own wait: an alert then.
        const int signWithinMs = command == SongTags ? 60000 : 10000;
        QVERIFY2(WaitFor([&] { return Waiting(waits, far); }, signWithinMs),
                 qPrintable(QStringLiteral("the user is not told of the wait (shown: %1)").arg(m_w->selmediafile)));
        if (command == CopyFitted || command == FrameCopy)
            QVERIFY2(ClipboardHasUsersText(), "the user's text left the clipboard before the picture came");
        m_alerts->alerts.clear();
        Prepare(command, Where::Near);
        Act(command, Where::Near);
        QVERIFY2(WaitFor([&] { return Completed(command); }, kNearWithinMs), "the same command on this machine's file");
        QVERIFY2(!watchdog.Fired(), "this machine's file waited until the share answered");
        // Only the questions the command asks of its own (Delete's).
        for (const Platform::AlertRecord& alert : m_alerts->alerts)
            QVERIFY2(alert.kind == Platform::AlertRecord::Choice, qPrintable(alert.message));
        const qint64 blocked = probe.MaxBlockedMs();
        const qint64 stall = probe.Stop();
        const qint64 bound = HeldBoundMs(windowFrom, ThreadTimes::ThisThread());
        qInfo("gui_max_stall_ms %lld (blocked %lld ms, bound %lld ms)", stall, blocked, bound);
        QVERIFY2(blocked <= bound, qPrintable(QStringLiteral("the window was held %1 ms").arg(blocked)));
        const qint64 quit = QuitMs();
        qInfo("quit_ms %lld", quit);
        QVERIFY2(quit >= 0 && quit <= kQuitBoundMs, qPrintable(QStringLiteral("Quit took %1 ms").arg(quit)));
    }

    // "Open with" a program kept on a slow share (every call answered after
    // a while, none left without an answer): the start waits until the
    // system has read the program, the window never does; a program that
    // cannot be started still gets its alert.
    void openWithStartsApartFromTheWindow()
    {
        TestUtils::StalledShare slow(TestUtils::StalledShare::Medium{.delayMs = 300});
        if (!slow.IsMounted())
            QSKIP(qPrintable(slow.Why()));
        const QString marker = m_dir.filePath(QStringLiteral("slow marker"));
        QFile::remove(marker);
        const QString script = slow.Source() + QStringLiteral("/open-with.sh");
        TestUtils::WriteAll(script, "#!/bin/sh\necho \"$1\" > \"" + QFile::encodeName(marker) + "\"\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString file = File(Where::Near, QStringLiteral("photo.jpg"));
        QVERIFY(ListAndSelect(Folder(Where::Near), QStringLiteral("photo.jpg")));
        GuiStallProbe probe(GuiStallProbe::Count::GapsAndBlocked);
        m_w->OpenSelectedWith(QStringLiteral("slow"), slow.Mounted() + QStringLiteral("/open-with.sh"));
        QVERIFY2(WaitFor([&] { return TestUtils::ReadAll(marker).trimmed() == file.toUtf8(); }, kNearWithinMs),
                 "the program did not start");
        m_w->OpenSelectedWith(QStringLiteral("gone"), slow.Mounted() + QStringLiteral("/no such program"));
        QVERIFY2(WaitFor([&] { return !m_alerts->alerts.isEmpty(); }, kNearWithinMs), "no alert for a refused start");
        const qint64 blocked = probe.MaxBlockedMs();
        const qint64 stall = probe.Stop();
        qInfo("gui_max_stall_ms %lld (blocked %lld ms)", stall, blocked);
        QCOMPARE(m_alerts->alerts.size(), 1);
        QCOMPARE(m_alerts->alerts[0].message,
                 QStringLiteral("The selected file could not be opened in the requested application."));
        QVERIFY2(blocked <= kHeldBoundMs, qPrintable(QStringLiteral("the window was held %1 ms").arg(blocked)));
    }

    // An item of a share that answers every call, slowly: looking at it
    // before it is shown takes seconds, none of them without an answer. The
    // page says nothing of a wait for its disk or share.
    void slowItemLookIsNoWaitForItsShare()
    {
        TestUtils::StalledShare slow(TestUtils::StalledShare::Medium{.delayMs = 500});
        if (!slow.IsMounted())
            QSKIP(qPrintable(slow.Why()));
        // Each folder on the way is one more call of the look.
        const QString deep = QStringLiteral("/a/b/c");
        QVERIFY(QDir().mkpath(slow.Source() + deep));
        QVERIFY(QFile::copy(File(Where::Near, QStringLiteral("second.jpg")),
                            slow.Source() + deep + QStringLiteral("/far.jpg")));
        const QString folder = slow.Mounted() + deep;
        const QString far = folder + QStringLiteral("/far.jpg");
        bool said = false;
        const auto until = [&](const std::function<bool()>& done) {
            return WaitFor([&] {
                said = said || WaitSignFor(far);
                return done();
            }, 120000);
        };
        C().MediaTabs->SetValue(0);
        m_w->LoadMediaFile(folder, QStringLiteral("folder"), QStringLiteral("Folder"), false, false);
        ThumbBrowser* list = C().ThumbsList;
        QVERIFY(until([&] { return !m_w->ListingRunning() && list->RowCount() == 1; }));
        QElapsedTimer took;
        took.start();
        list->selectRow(0);
        QVERIFY(until([&] { return !m_w->PictureShow().Opening() && m_w->PictureShow().ShownFile() == far; }));
        qInfo("selected and shown in %lld ms", took.elapsed());
        QVERIFY2(!said, "the page said it waits for the disk or network share of a share that answers");
    }
};

VARO_TEST_MAIN(TestSilentShare)
#include "test_silentshare.moc"
