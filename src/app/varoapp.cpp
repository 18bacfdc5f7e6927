#include "app/varoapp.h"

#include "app/favesfilesaver.h"
#include "app/helprunner.h"
#include "app/menubasic.h"
#include "app/prefstable.h"
#include "app/qtcheck.h"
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
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <exception>
#include <memory>

using namespace VaroGlobals;

namespace {
const char kFavesSkeleton[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<favorites>\n</favorites>";
// How often the wait for the media check looks at its deadline and at a quit.
constexpr int kMediaCheckTickMs = 50;
const char kExternalsSkeleton[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mmapps>\n</mmapps>";

bool Exists(const char* name)
{
    return QFileInfo::exists(PrefsFolderItem(QString::fromUtf8(name)));
}

bool WriteSkeleton(const char* name, const char* text)
{
    return Platform::WriteFileAtomically(PrefsFolderItem(QString::fromUtf8(name)), text);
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

VaroApp::~VaroApp() = default;

VaroApp* App() { return qobject_cast<VaroApp*>(QCoreApplication::instance()); }

Varolune* VaroApp::MainWindow() const { return m_main.get(); }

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
    favesxml.reset();
    QByteArray text = kFavesSkeleton;
    if (Exists(FavesFileName)) {
        const std::optional<QByteArray> bytes = XmlFile::ReadFile(PrefsFolderItem(FavesFileName));
        if (!bytes)
            return false;
        text = *bytes;
    } else if (!WriteSkeleton(FavesFileName, kFavesSkeleton)) {
        return false;
    }
    if (!XmlFile::LoadText(favesxml, text))
        return false;
    // The save thread makes its own copy of the document from the same
    // text while the window is built.
    FavesFileSaver::Instance().Rebase(text);
    return true;
}

bool VaroApp::LoadPreferences()
{
    if (!Exists(PrefsFileName))
        return SavePrefsFile();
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
    pugi::xml_document doc;
    if (!bytes || !XmlFile::LoadText(doc, text)) {
        BeepMessage("Varolune cannot read the Externals List.xml file. "
                    "Please make sure that it is a valid Varolune XML file.");
        Platform::RequestQuit(1);
        return;
    }
    // Read again keeping an element's only text even when it is blank, so an
    // entry of blanks is an entry that does not resolve (dropped with its
    // message), and only an entry with no content at all ends start-up.
    doc.load_buffer(text.constData(), size_t(text.size()), XmlFile::ParseFlags | pugi::parse_ws_pcdata_single,
                    pugi::encoding_auto);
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
