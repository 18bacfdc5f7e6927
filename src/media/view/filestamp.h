#pragma once
// Which file, as it was: a picture decoded again from the file must be the
// one shown, not another written over it since (same size or not). Looked
// at on the worker that reads the file, never on the window's thread: the
// file's disk or share may take its time to answer.
#include <QString>

struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    // An empty stamp (the file is not there, or not a regular file) matches
    // nothing.
    static FileStamp Of(const QString& path);
    bool IsValid() const { return size >= 0; }
    bool operator==(const FileStamp& o) const
    {
        return IsValid() && device == o.device && inode == o.inode && size == o.size
            && modifiedNs == o.modifiedNs;
    }
};
