#include "app/varoapp.h"

#include "app/favesfilesaver.h"
#include "app/helprunner.h"
#include "app/menubasic.h"
#include "app/prefstable.h"
#include "app/quitcommand.h"
#include "app/qtcheck.h"
#include "app/singleinstance.h"
#include "app/varoalerts.h"
#include "app/varoglobals.h"
#include "app/xmlfile.h"
#include "browser/thumbs/thumbcache.h"
#include "browser/thumbs/thumbcachealerts.h"
#include "mainwindow/varolune.h"
#include "platform/alerts.h"
#include "platform/appnames.h"
#include "platform/filerefs.h"
#include "platform/mediacomponents.h"
#include "platform/quit.h"
#include "platform/savefile.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <exception>
#include <memory>

using namespace VaroGlobals;

namespace {
const char kFavesSkeleton[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<favorites>\n</favorites>";
// How often the wait for the media check looks at its deadline and at a quit.
constexpr int kMediaCheckTickMs = 50;
// How long a later start waits for the program running on its folder: one
// still starting answers once its loop runs, and one that is ending lets go
// of the folder after its saves and its end.
constexpr int kClaimPatienceMs = 30000;
// How often the wait for the favourites saves at the end looks at them and
// at its deadline.
constexpr int kSaveTickMs = 20;
// A wait for the saves this long is shown.
constexpr int kSavingNoteMs = 500;
const char kExternalsSkeleton[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mmapps>\n</mmapps>";

// A small window without controls that says why the program is still there.
std::unique_ptr<QWidget> ShowSavingNote()
{
    auto note = std::make_unique<QLabel>(QStringLiteral("Varolune is saving the Favorites\u2026"));
    note->setObjectName(QStringLiteral("savingNote"));
    note->setWindowTitle(QStringLiteral("Varolune"));
    note->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    note->setMargin(24);
    note->show();
    return note;
}

bool Exists(const char* name)
{
    return QFileInfo::exists(PrefsFolderItem(QString::fromUtf8(name)));
}

bool WriteSkeleton(const char* name, const char* text)
{
    const QString path = PrefsFolderItem(QString::fromUtf8(name));
    if (!Platform::WriteFileAtomically(path, text))
        return false;
    NoteOwnFile(path);
    return true;
}

void BeepMessage(const char* text)
{
    Platform::Beep();
    Platform::ShowMessage(QString::fromUtf8(text));
}
} // namespace

VaroApp::VaroApp(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Varolune"));
    DefaultMenuBar();
}

VaroApp::~VaroApp()
{
    SetConfigFolderCheck({});
}

void VaroApp::ReleaseConfigFolder()
{
    if (m_instance)
        m_instance->RemoveLockFile();
}

VaroApp* App() { return qobject_cast<VaroApp*>(QCoreApplication::instance()); }

Varolune* VaroApp::MainWindow() const { return m_main.get(); }

bool VaroApp::ClaimConfigFolder()
{
    // The claim of an earlier call lets go first, or it would hold the
    // folder against this one.
    m_instance.reset();
    m_instance = std::make_unique<SingleInstance>(PrefsFolder());
    SetConfigFolderCheck({});
    switch (m_instance->ClaimFolder(kClaimPatienceMs)) {
    case SingleInstance::Claim::First:
        connect(m_instance.get(), &SingleInstance::forwardRequested, this, &VaroApp::BringForward);
        // Every save of the program's files follows the folder at its path.
        // A folder at the path that holds another program's files is
        // not this program's to take.
        SetConfigFolderCheck([instance = m_instance.get()] { return instance->FollowFolder(&OwnFilesUnchanged); });
        // Without the folder itself start-up fails with its own alert.
        if (!m_instance->LockWritten() && QFileInfo(PrefsFolder()).isDir()) {
            // The program runs: on this machine nothing depends on the file.
            AlertWarning(QStringLiteral("Varolune could not mark its preferences folder as in use."),
                         QStringLiteral("Varolune runs, but another computer that shares this home folder "
                                        "cannot tell that Varolune uses it. Make sure that the disk is not "
                                        "full and that the folder \"%1\" can be written to.")
                             .arg(QDir::toNativeSeparators(PrefsFolder())));
        }
        return true;
    case SingleInstance::Claim::HandedOver:
        return false;
    case SingleInstance::Claim::NotAnswering:
        return StartGivenUp(QStringLiteral("Varolune is already running, but does not answer."),
                            QStringLiteral("Quit the Varolune that is running, or wait until it answers, "
                                           "then start Varolune again."));
    case SingleInstance::Claim::Ending:
        return StartGivenUp(QStringLiteral("Varolune is quitting."),
                            QStringLiteral("Varolune is finishing its work before it quits. Start Varolune "
                                           "again once it has quit."));
    case SingleInstance::Claim::Unreachable:
        return StartGivenUp(QStringLiteral("Varolune is already running elsewhere on this computer."),
                            QStringLiteral("Another Varolune uses the preferences folder \"%1\", but this one "
                                           "cannot reach it: it may run in a sandbox or for another user. Quit "
                                           "the Varolune that is running, then start Varolune again.")
                                .arg(QDir::toNativeSeparators(PrefsFolder())));
    case SingleInstance::Claim::OtherMachine:
        return StartGivenUp(
            QStringLiteral("Varolune is in use on the computer \"%1\".").arg(m_instance->OtherHost()),
            QStringLiteral("That computer shares the preferences folder \"%1\" with this one. Quit "
                           "Varolune there, then start it here again. If Varolune is not running there any "
                           "more, delete the file \"%2\" and start Varolune again.")
                .arg(QDir::toNativeSeparators(PrefsFolder()),
                     QDir::toNativeSeparators(m_instance->LockFileName())));
    }
    return true;
}

bool VaroApp::StartGivenUp(const QString& message, const QString& explanation)
{
    AlertWarning(message, explanation);
    Platform::RequestQuit(1);
    return false;
}

void VaroApp::BringForward()
{
    // Until start-up shows the window there is nothing to bring forward: it
    // opens in front.
    if (!m_main || !m_main->isVisible())
        return;
    // The request came by the folder at the path: it is this program's.
    if (m_instance)
        m_instance->FollowFolder();
    m_main->setWindowState(m_main->windowState() & ~Qt::WindowMinimized);
    m_main->raise();
    m_main->activateWindow();
    // A question being answered stays in front of the window it belongs to.
    if (QWidget* modal = activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

void VaroApp::FinishRun(int patienceMs)
{
    m_finishing = true;
    // Later starts hear that this program is ending instead of handing
    // their request to a program that is going.
    if (m_instance)
        m_instance->AnswerEnding();
    // The loop that ended may have left more requests to end it behind (the
    // main window's close asks for one, the last window closing for
    // another); they are spent now, not inside the wait's own loop.
    sendPostedEvents();
    FavesFileSaver& saver = FavesFileSaver::Instance();
    if (saver.Settled())
        return;
    // The loop runs again, so that results reach this thread and a failed
    // save's alert is shown and answered; the windows are closed, and an
    // alert closing must not end the wait. The patience is a deadline that a
    // ticking timer looks at: one timer of the whole patience may fire early.
    const bool quitOnClose = quitOnLastWindowClosed();
    setQuitOnLastWindowClosed(false);
    m_savesDue = QDeadlineTimer(patienceMs, Qt::PreciseTimer);
    const QDeadlineTimer& deadline = m_savesDue;
    // A wait the user would notice is shown: the windows have gone and the
    // program seems to hang otherwise.
    const QDeadlineTimer noteDue(kSavingNoteMs, Qt::PreciseTimer);
    std::unique_ptr<QWidget> note;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(kSaveTickMs);
    bool waited = false;
    connect(&tick, &QTimer::timeout, this, [this, &saver, &tick, &deadline, &noteDue, &note, &waited] {
        // A result on its way is heard first, and the wait waits while its
        // alert is answered.
        if (saver.Unheard())
            return;
        if (!saver.Settled() && !deadline.hasExpired()) {
            if (!note && noteDue.hasExpired())
                note = ShowSavingNote();
            return;
        }
        tick.stop();
        // The alert that follows takes the note's place.
        note.reset();
        if (!saver.Settled()) {
            // Nothing more is written once the user has been told, so the
            // file holds what it held before the changes still waiting.
            saver.GiveUp();
            const QString message = QStringLiteral("The Favorites could not be saved.");
            const QString explanation = QStringLiteral(
                "Varolune could not finish writing the Favorites file before quitting. "
                "The file keeps the Favorites as they were before the latest changes.");
            // After a signal nobody may be there to read it.
            if (m_endSignalled)
                qWarning().noquote() << message << explanation;
            else
                AlertWarning(message, explanation);
        }
        waited = true;
        exit(0);
    });
    tick.start();
    // Something else may end the loop meanwhile (the session manager's end
    // quits the application, a request to quit left over): the wait goes on
    // until the saves have landed or been given up.
    while (!waited)
        exec();
    setQuitOnLastWindowClosed(quitOnClose);
}

void VaroApp::QuitOnEndSignals()
{
    Platform::HandleEndSignals(this, [this](int) {
        // Start-up stops where it is, as after a failure's quit; nothing has
        // been changed yet. Once the run's loop is over the end is under way.
        // In between, nobody may be there to answer a question: the windows
        // go as they are, and the run ends as after Quit, whatever question
        // or dialog is up (their loops end with the run's).
        if (!m_main) {
            Platform::RequestQuit(0);
        } else if (!m_finishing) {
            EndWithoutQuestions();
            // A window that kept its close (a sheet) keeps no signal from
            // ending the run: the main window's close handler writes the
            // preferences and ends it.
            if (!Platform::QuitRequested()) {
                m_main->hide();
                m_main->Event_Close();
            }
        } else {
            // The end waits for the favourites saves already, and goes on
            // waiting; an alert it shows meanwhile (a save that failed) may
            // have nobody to read it now, and does not hold the end.
            m_endSignalled = true;
            CloseAlertsUnread();
        }
    });
}

void VaroApp::CloseAlertsUnread()
{
    for (QWidget* window : topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
            qWarning().noquote() << "Closed unanswered at the end:" << box->text() << box->informativeText();
            box->reject();
        }
    }
}

void VaroApp::KeepWithoutDisplay()
{
    // This end is bounded by the saves' patience; a signal now (a session's
    // SIGTERM after the display went) has nothing left to add to it.
    Platform::HoldEndSignals();
    // Once the run's loop has ended the main window's close wrote them.
    if (!m_finishing && m_main && !m_main->KeepWithoutDisplay())
        qWarning("Varolune could not save its preferences.");
    m_finishing = true;
    // An end already waiting for the saves keeps its own patience.
    const qint64 patience = m_savesDue.isForever() ? QuitSavePatienceMs : qMax<qint64>(0, m_savesDue.remainingTime());
    if (!FavesFileSaver::Instance().Finish(int(patience)))
        qWarning("Varolune ended before its favourites were saved.");
    Platform::RequestQuit(1);
    ReleaseConfigFolder();
}

void VaroApp::RegisterHelpBookStep() { HelpRunner::RegisterAppleHelp(); }

void VaroApp::MediaComponentsNoticeStep()
{
    // On a first start GStreamer builds its plug-in registry before it can
    // answer; the check runs on a worker and the event loop goes on meanwhile.
    struct Answer {
        bool given = false;
        QStringList missing;
        QEventLoop wait;
    };
    auto answer = std::make_shared<Answer>();
    Platform::CheckMediaElements(this, [answer](const QStringList& missing) {
        answer->given = true;
        answer->missing = missing;
        answer->wait.quit();
    });
    // The patience is a deadline that the loop looks at whenever it wakes,
    // and a ticking timer wakes it. One timer of the whole patience is not
    // enough: Qt moves a timer of seconds by up to 5% (to the whole second
    // for 20 s) so that timers wake together, and one that fired before the
    // deadline left the loop waiting with nothing to wake it.
    const QDeadlineTimer deadline(Platform::MediaCheckPatienceMs(), Qt::PreciseTimer);
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(kMediaCheckTickMs);
    connect(&tick, &QTimer::timeout, &answer->wait, &QEventLoop::quit);
    tick.start();
    while (!answer->given && !Platform::QuitRequested() && !deadline.hasExpired())
        answer->wait.exec();
    if (!answer->given) {
        // Whatever wants the media system later is told it failed rather
        // than waiting for a set-up that may never end.
        Platform::GiveUpMediaSetUp();
        return;
    }
    if (answer->missing.isEmpty())
        return;
    QTcheck notice;
    notice.exec();
}

void VaroApp::InstallReporters()
{
    // The cache reports its failures through message boxes; they must be
    // shown during start-up already, before any list exists.
    ThumbCacheAlerts::Install();
}

void VaroApp::Event_Open()
{
    m_main.reset();
    m_finishing = false;
    m_endSignalled = false;
    m_savesDue = QDeadlineTimer(QDeadlineTimer::Forever);
    RegisterHelpBookStep();
    MediaComponentsNoticeStep();
    if (Platform::QuitRequested())
        return;
    InstallReporters();
    SetPrefDefaults();
    LaunchCheck();
}

void VaroApp::LaunchCheck()
{
    try {
        if (!PrepareFolder() || !LoadFavourites() || !LoadPreferences())
            return StartupFailed();
        if (!LoadExternalList())
            return StartupFailed();
        if (Platform::QuitRequested())
            return;
        OpenMainWindow();
    } catch (const std::exception&) {
        StartupFailed();
    }
}

void VaroApp::StartupFailed()
{
    AlertWarning(QStringLiteral("Varolune Preferences could not be opened or saved."),
                 QStringLiteral("Please check your user permissions and try running Varolune again."));
    Platform::RequestQuit(1);
}

bool VaroApp::PrepareFolder()
{
    // A folder that cannot be made shows up as a failure of the next step.
    if (!QFileInfo::exists(PrefsFolder()))
        QDir().mkpath(PrefsFolder());
    return true;
}

bool VaroApp::LoadFavourites()
{
    FavesFileSaver::Instance().WaitForCopy();
    favesxml.reset();
    QByteArray text = kFavesSkeleton;
    if (Exists(FavesFileName)) {
        NoteOwnFile(PrefsFolderItem(FavesFileName));
        const std::optional<QByteArray> bytes = XmlFile::ReadFile(PrefsFolderItem(FavesFileName));
        if (!bytes)
            return false;
        text = *bytes;
    } else if (!WriteSkeleton(FavesFileName, kFavesSkeleton)) {
        return false;
    }
    if (!XmlFile::LoadText(favesxml, text))
        return false;
    // The save thread keeps its own copy of the document, made while the
    // window shows.
    FavesFileSaver::Instance().RebaseSoon(favesxml);
    return true;
}

bool VaroApp::LoadPreferences()
{
    if (!Exists(PrefsFileName))
        return SavePrefsFile();
    NoteOwnFile(PrefsFolderItem(PrefsFileName));
    if (!XmlFile::Load(prefsxml, PrefsFolderItem(PrefsFileName)))
        return false;
    ReadPrefs(prefsxml);
    return true;
}

bool VaroApp::LoadExternalList()
{
    externaldict.clear();
    if (Exists(ExternalsFileName)) {
        LoadExternals(PrefsFolderItem(ExternalsFileName));
        return true;
    }
    // The new list is not read: it holds no application yet.
    return WriteSkeleton(ExternalsFileName, kExternalsSkeleton);
}

void VaroApp::LoadExternals(const QString& file)
{
    // A list that is no regular file or is far larger than any real one is
    // not read (nor waited on) and counts as a list that cannot be read.
    const std::optional<QByteArray> bytes = XmlFile::ReadFile(file);
    const QByteArray text = bytes.value_or(QByteArray());
    // Blanks kept, so an entry of blanks is an entry that does not resolve
    // (dropped with its message), and only an entry with no content at all
    // ends start-up.
    pugi::xml_document doc;
    if (!bytes || !XmlFile::LoadText(doc, text, XmlFile::Blanks::InAnyElement)) {
        BeepMessage("Varolune cannot read the Externals List.xml file. "
                    "Please make sure that it is a valid Varolune XML file.");
        Platform::RequestQuit(1);
        return;
    }
    for (const pugi::xml_node child : doc.document_element().children()) {
        if (child.type() != pugi::node_element
            || QString::fromUtf8(child.name()).compare(QLatin1String("app"), Qt::CaseInsensitive) != 0)
            continue;
        const pugi::xml_node reference = child.first_child();
        if (!reference) {
            BeepMessage("Varolune cannot read the Externals List.xml file. "
                        "Please make sure that it is located in the Varolune Preferences folder.");
            Platform::RequestQuit(1);
            return;
        }
        const QString app = Platform::DecodeFileRef(QString::fromUtf8(reference.value()));
        if (app.isEmpty()) {
            BeepMessage("An Application location from the Externals List could not be read or is not valid.");
            continue;
        }
        // A later application of the same name replaces the earlier one.
        externaldict.insert(Platform::AppDisplayName(app), app);
    }
}

void VaroApp::OpenThumbCache()
{
    VaroThumbCache::OpenAtStart(PrefsFolderItem(ThumbCacheFileName));
}

void VaroApp::OpenMainWindow()
{
    m_main = std::make_unique<Varolune>();
    m_main->SetBounds(varotop, varoleft, varowidth, varoheight);
    m_main->show();
    // Again once shown: the frame the window manager adds is known now, and
    // the whole window must fit.
    m_main->SetBounds(varotop, varoleft, varowidth, varoheight);
    // Only now: making the cache file waits for the disk, and every file the
    // window reads while it is built would wait behind it. The thumbnails
    // asked for next wait for it on the cache's own thread.
    OpenThumbCache();
    m_main->LoadDefaultThumbs();
}
