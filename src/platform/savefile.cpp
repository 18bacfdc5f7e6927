#include "platform/savefile.h"

#include <QSaveFile>

namespace Platform {

bool WriteFileAtomically(const QString& path, const QByteArray& contents, QString* error)
{
    QSaveFile file(path);
    // The write is buffered: flush before commit, so a refusal of the last
    // bytes cancels the save instead of renaming a short file into place.
    bool ok = file.open(QIODevice::WriteOnly)
        && file.write(contents) == contents.size()
        && file.flush()
        && file.error() == QFileDevice::NoError
        && file.commit();
    if (!ok) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
    }
    return ok;
}

} // namespace Platform
