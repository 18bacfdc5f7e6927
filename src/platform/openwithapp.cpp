#include "platform/openwithapp.h"

#include <QFileInfo>
#include <QProcess>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace Platform {
namespace {
bool LaunchDesktopEntry(const QString& appPath, const QString& filePath)
{
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(QFile::encodeName(appPath).constData());
    if (!info)
        return false;
    GFile* file = g_file_new_for_path(QFile::encodeName(filePath).constData());
    GList* files = g_list_append(nullptr, file);
    GError* error = nullptr;
    const gboolean launched = g_app_info_launch(G_APP_INFO(info), files, nullptr, &error);
    if (error)
        g_error_free(error);
    g_list_free(files);
    g_object_unref(file);
    g_object_unref(info);
    return launched;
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
    return QProcess::startDetached(app.absoluteFilePath(), {file});
}

} // namespace Platform
