#include "platform/filemodelrelease.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QPointer>
#include <QTemporaryDir>

#include <memory>

namespace Platform {
namespace {

// An empty folder of the program's own on the local disk. A model's thread
// takes the folders asked of it in order, so once the listing of this one
// comes back, every look asked before it has answered and the thread waits
// idle: the model can go without holding anyone.
QString LastFolder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/varolune-models-XXXXXX"));
    return dir.isValid() ? dir.path() : QString();
}

// The icons of a model let go: the dialog's own provider goes with it, and
// answers that come later still ask for icons.
QFileIconProvider& Icons()
{
    static QFileIconProvider* icons = new QFileIconProvider;
    return *icons;
}

int& WaitingCount()
{
    static int waiting = 0;
    return waiting;
}

} // namespace

void FileModelRelease::Release(QObject* dialog)
{
    if (!dialog)
        return;
    const QString last = LastFolder();
    const QList<QFileSystemModel*> models = dialog->findChildren<QFileSystemModel*>();
    for (QFileSystemModel* model : models) {
        // Out of the dialog's tree: it no longer goes with the dialog, nor
        // does it use anything of the dialog's.
        model->setParent(nullptr);
        model->setIconProvider(&Icons());
        ++WaitingCount();
        if (last.isEmpty())
            continue;  // no folder to close its queue with: kept for good, never waited for
        auto gone = std::make_shared<bool>(false);
        QObject::connect(model, &QFileSystemModel::directoryLoaded, model, [model, last, gone](const QString& path) {
            if (*gone || QDir::cleanPath(path) != QDir::cleanPath(last))
                return;
            *gone = true;
            --WaitingCount();
            model->deleteLater();
        });
        model->setRootPath(last);
    }
}

int FileModelRelease::Waiting()
{
    return WaitingCount();
}

} // namespace Platform
