#include "platform/openwithapp.h"

#include "platform/mediacomponents.h"
#include "platform/mediumqueue.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace Platform {
namespace {
// GIO starts the application with this process's environment unless its
// launch context says otherwise: it gets the one the user started us with.
// Names and values go as bytes: a value that is no text in the locale's
// encoding arrives as it was.
GAppLaunchContext* StartingContext()
{
    GAppLaunchContext* context = g_app_launch_context_new();
    QSet<QByteArray> kept;
    for (const QByteArray& entry : StartingEnvironBytes()) {
        const qsizetype equals = entry.indexOf('=');
        const QByteArray name = entry.left(equals);
        kept.insert(name);
        g_app_launch_context_setenv(context, name.constData(), entry.constData() + equals + 1);
    }
    gchar** now = g_get_environ();
    for (gchar** entry = now; *entry; ++entry) {
        const QByteArray line(*entry);
        const QByteArray name = line.left(line.indexOf('='));
        if (!kept.contains(name))
            g_app_launch_context_unsetenv(context, name.constData());
    }
    g_strfreev(now);
    return context;
}

bool LaunchDesktopEntry(const QString& appPath, const QString& filePath)
{
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(QFile::encodeName(appPath).constData());
    if (!info)
        return false;
    GFile* file = g_file_new_for_path(QFile::encodeName(filePath).constData());
    GList* files = g_list_append(nullptr, file);
    GError* error = nullptr;
    GAppLaunchContext* context = StartingContext();
    const gboolean launched = g_app_info_launch(G_APP_INFO(info), files, context, &error);
    g_object_unref(context);
    if (error)
        g_error_free(error);
    g_list_free(files);
    g_object_unref(file);
    g_object_unref(info);
    return launched;
}

Platform::MediumQueue& StartQueue()
{
    // Never destroyed: a start may be held by a share at the end.
    static auto* queue = new MediumQueue(1);
    return *queue;
}
} // namespace

bool IsDesktopEntry(const QString& appPath)
{
    return appPath.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive);
}

bool OpenWithApp(const QString& appPath, const QString& filePath)
{
    const QFileInfo app(appPath);
    if (!app.exists() || app.isDir())
        return false;
    // An absolute path never starts with "-", so no application reads it as an option.
    const QString file = QFileInfo(filePath).absoluteFilePath();
    if (IsDesktopEntry(appPath))
        return LaunchDesktopEntry(app.absoluteFilePath(), file);
    if (!app.isExecutable())
        return false;
    QProcess process;
    process.setProgram(app.absoluteFilePath());
    process.setArguments({file});
    process.setProcessEnvironment(StartingEnvironment());
    return process.startDetached();
}

void OpenWithAppApart(const QString& appPath, const QString& filePath, std::function<void(bool started)> done)
{
    StartQueue().Run(appPath, [appPath, filePath, done = std::move(done)] {
        const bool started = OpenWithApp(appPath, filePath);
        if (QCoreApplication* app = QCoreApplication::instance(); app && done)
            QMetaObject::invokeMethod(app, [done, started] { done(started); }, Qt::QueuedConnection);
    });
}

} // namespace Platform
