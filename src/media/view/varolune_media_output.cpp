// Where the shown picture goes: the printed page, the clipboard, a new file,
// and the image effects window.
#include "mainwindow/varolune.h"

#include "app/varoalerts.h"
#include "app/varoglobals.h"
#include "app/windowopeners.h"
#include "media/player/videoframe.h"
#include "effects/editor/imgeffectswin.h"
#include "media/player/movieplayer.h"
#include "mainwindow/pagepanel.h"
#include "media/view/mediadialogs.h"
#include "media/view/pictureoutput.h"
#include "media/view/shownpicture.h"
#include "ui/controls/radpicview.h"
#include "platform/mediumqueue.h"
#include "platform/pictureclipboard.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QPrinter>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace {

// A Print or Copy that failed: the file's own trouble when a movie's frame
// did not come for a reason of its own, else the selection's.
void FrameAlert(QWidget* owner, const QString& title, const QString& feature, const QString& what,
                VideoFrame::Outcome outcome, const QString& path)
{
    QString why = QStringLiteral("Please select a compatible image or video frame before using the %1 feature.")
                      .arg(feature);
    if (outcome == VideoFrame::Outcome::NotAnswering)
        why = QStringLiteral("\u201c%1\u201d does not answer. The disk or network share it is on may have "
                             "stopped responding.")
                  .arg(QFileInfo(path).fileName());
    else if (outcome == VideoFrame::Outcome::TooLarge)
        why = QStringLiteral("The frames of \u201c%1\u201d are too large to %2.").arg(QFileInfo(path).fileName(), what);
    VaroGlobals::AlertWarning(owner, title, why);
}

void PrintAlert(QWidget* owner, VideoFrame::Outcome outcome = VideoFrame::Outcome::Failed,
                const QString& path = QString())
{
    FrameAlert(owner, QStringLiteral("Unable to print item."), QStringLiteral("Print"),
               QStringLiteral("be printed"), outcome, path);
}

void CopyAlert(QWidget* owner, VideoFrame::Outcome outcome = VideoFrame::Outcome::Failed,
               const QString& path = QString())
{
    FrameAlert(owner, QStringLiteral("Unable to copy item to the clipboard."), QStringLiteral("Copy"),
               QStringLiteral("be copied"), outcome, path);
}

void SaveAlert(QWidget* owner)
{
    VaroGlobals::AlertWarning(owner, QStringLiteral("Unable to save the file."),
                              QStringLiteral("Only images can be saved, so please select an image."));
}

// Where the frame of a movie is decoded for an output: opening the file and
// decoding a 4K frame takes a second, which the window never waits for.
// Grabs are queued by the medium of their file, so a disk or share that
// does not answer holds only its own few threads, and the outputs of files
// elsewhere go on at once.
Platform::MediumQueue& FrameQueue()
{
    static auto* queue = new Platform::MediumQueue(2);
    return *queue;
}

// After this long an output still waiting for its frame says what it waits for.
constexpr int kNoticeAfterMs = 1000;

// The frame of `path` at `seconds`, decoded on a worker and handed to `work`
// there; `done` gets its outcome on the window's thread (Taken only when
// `work` succeeded too). A slow disk or share is waited for, with a notice
// over the player after a second; once the player's movie changes (the
// user moved on) the wait is given up and nothing more is done or said.
void WithMovieFrame(MoviePlayer* player, const QString& path, double seconds,
                    std::function<bool(const QImage&)> work, std::function<void(VideoFrame::Outcome)> done)
{
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto* watch = new QTimer(player);
    auto waited = std::make_shared<QElapsedTimer>();
    auto noticed = std::make_shared<bool>(false);
    waited->start();
    const quint64 loads = player->Loads();
    // Stopped as well as let go: a look already due in the same pass as the
    // answer would put the notice back for good (a stopped timer fires no
    // more, due or not).
    const auto end = [player, watch, noticed] {
        watch->stop();
        if (std::exchange(*noticed, false))
            player->ReleaseNotice();
        watch->deleteLater();
    };
    QObject::connect(watch, &QTimer::timeout, player, [=] {
        if (player->Loads() != loads) {
            cancel->store(true);
            end();
            return;
        }
        if (!*noticed && waited->elapsed() >= kNoticeAfterMs) {
            *noticed = true;
            player->HoldNotice(QStringLiteral("Waiting for the disk or network share of \u201c%1\u201d\u2026")
                                   .arg(QFileInfo(path).fileName()));
        }
    });
    watch->start(100);
    const QPointer<QTimer> alive(watch);
    FrameQueue().Run(path, [=, work = std::move(work), done = std::move(done)] {
        VideoFrame::Outcome outcome = VideoFrame::Outcome::Cancelled;
        if (!cancel->load()) {
            const VideoFrame::Result grabbed = VideoFrame::Take(path, seconds, cancel.get());
            outcome = grabbed.outcome;
            if (outcome == VideoFrame::Outcome::Taken)
                outcome = cancel->load() ? VideoFrame::Outcome::Cancelled
                    : work(grabbed.frame) ? VideoFrame::Outcome::Taken
                                          : VideoFrame::Outcome::Failed;
        }
        QMetaObject::invokeMethod(qApp, [=] {
            if (!alive || cancel->load())
                return;  // moved on, or the window is gone
            end();
            done(outcome);
        }, Qt::QueuedConnection);
    });
}

// A copy that failed says so while it is the latest: one replaced by a later
// copy meanwhile is of no interest any more.
void CopyFailed(QWidget* owner, quint64 copy, VideoFrame::Outcome outcome = VideoFrame::Outcome::Failed,
                const QString& path = QString())
{
    PictureClipboard::Drop(copy);
    if (PictureClipboard::IsLatest(copy))
        CopyAlert(owner, outcome, path);
}

} // namespace

void Varolune::PrintShownMedia()
{
    const int page = m_c.ViewTabs->Value();
    const bool picture = !m_c.MediaCanvas->Picture().isNull() && !VaroPicture.isNull() && page == 0;
    const bool video = !picture && m_c.MediaPlayer->HasMovie() && page == 1;
    if (!picture && !video) {
        PrintAlert(this);
        return;
    }
    if (VaroGlobals::PageSettings.isEmpty()) {
        VaroGlobals::MShowPSetup();
        if (VaroGlobals::PageSettings.isEmpty())
            return;  // page setup cancelled
    }
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    VaroGlobals::ApplyPageSetupText(*printer, VaroGlobals::PageSettings);
    if (!MediaDialogs::RunPrintDialog(*printer, this))
        return;
    if (video) {
        const QString path = m_c.MediaPlayer->GetMovie()->Path();
        WithMovieFrame(
            m_c.MediaPlayer, path, GetPlayerPosition(),
            [printer](const QImage& frame) { return PictureOutput::PrintPicture(frame, *printer); },
            [path, self = QPointer<QWidget>(this)](VideoFrame::Outcome outcome) {
                if (outcome != VideoFrame::Outcome::Taken)
                    PrintAlert(self, outcome, path);
            });
        return;
    }
    // The picture prints as the view shows it, turned, at its full size; a
    // reduced stand-in never goes to the page. The page of a large picture
    // takes long to draw and encode, so the worker that has the picture
    // draws it; the printer is let go here once it is done.
    PictureShow().WithFullPicture(
        [printer](const QImage& p) { return PictureOutput::PrintPicture(p, *printer); },
        [printer, self = QPointer<QWidget>(this)](bool ok) {
            if (!ok)
                PrintAlert(self);
        });
}

void Varolune::CopyShownMedia()
{
    const int page = m_c.ViewTabs->Value();
    if (!m_c.MediaCanvas->Picture().isNull() && page == 0) {
        // The clipboard keeps what it holds until the picture as shown, at
        // its full size, is there: it may have to be read again from a disk
        // or share that stops answering, and the user's own copy is not
        // lost to a copy that never comes. Its PNG for other programs
        // follows.
        const quint64 copy = PictureClipboard::Reserve();
        auto full = std::make_shared<QImage>();
        PictureShow().WithFullPicture(
            [full](const QImage& p) {
                *full = p;
                return !p.isNull();
            },
            [full, copy, self = QPointer<QWidget>(this)](bool ok) {
                if (ok)
                    PictureClipboard::Fill(copy, *full);
                else
                    CopyFailed(self, copy);
            });
        return;
    }
    if (!m_c.MediaPlayer->HasMovie() || page != 1) {
        CopyAlert(this);
        return;
    }
    // The same for a movie's frame.
    const quint64 copy = PictureClipboard::Reserve();
    auto frame = std::make_shared<QImage>();
    const QString path = m_c.MediaPlayer->GetMovie()->Path();
    WithMovieFrame(
        m_c.MediaPlayer, path, GetPlayerPosition(),
        [frame](const QImage& grabbed) {
            *frame = grabbed;
            return true;
        },
        [frame, copy, path, self = QPointer<QWidget>(this)](VideoFrame::Outcome outcome) {
            if (outcome == VideoFrame::Outcome::Taken)
                PictureClipboard::Fill(copy, *frame);
            else
                CopyFailed(self, copy, outcome, path);
        });
}

void Varolune::SaveCurrentImage()
{
    if (selmediafile.isEmpty() || selmediakind != QLatin1String("image") || m_c.ViewTabs->Value() != 0
        || m_c.MediaCanvas->Picture().isNull()) {
        SaveAlert(this);
        return;
    }
    // The name suggested is that of the file shown.
    ShownPicture& shown = PictureShow();
    const QFileInfo file(shown.ShownFile().isEmpty() ? selmediafile : shown.ShownFile());
    const QPointer<Varolune> alive(this);
    const std::optional<PictureOutput::ExportTarget> asked = MediaDialogs::AskExportTarget(
        this, file.dir().filePath(file.completeBaseName() + QStringLiteral(".png")));
    if (!asked || !alive)
        return;  // cancelled, or not to be replaced
    const PictureOutput::ExportTarget target = *asked;
    // Encoding a large picture takes seconds: a worker writes it, and only
    // a failure is heard of again.
    shown.WithFullPicture(
        [target](const QImage& p) { return PictureOutput::ExportPicture(p, target.path, target.format); },
        [self = QPointer<QWidget>(this)](bool ok) {
            if (!ok)
                SaveAlert(self);
        });
}

void Varolune::ActionImgEffects()
{
    if (selmediafile.isEmpty() || selmediakind != QLatin1String("image") || m_c.ViewTabs->Value() != 0) {
        VaroGlobals::AlertWarning(this, QStringLiteral("Unable to open Image Effects."),
                                  QStringLiteral("Please select an image before using the Image Effects feature."));
        return;
    }
    auto* w = new ImgEffectsWin;
    w->OpenPicture(selmediafile);
    w->show();
}
