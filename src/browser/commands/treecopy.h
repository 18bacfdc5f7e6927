#pragma once
// Copies an item across volumes for a move that rename(2) cannot do, and
// removes the original afterwards. The copy never replaces an existing item:
// every entry is created exclusively, and a copy that fails half-way is
// removed again, so only items this copy made are ever deleted.
#include "browser/commands/filecommands.h"

#include <QString>

class TreeCopy {
public:
    explicit TreeCopy(FileCommands::FaultHook hook);

    // 0, or the errno of the first failure (what was made is removed again).
    int Copy(const QString& from, const QString& to);
    // Removes the copy that Copy made.
    void Undo(const QString& to);
    // Removes the original after a full copy: 0 or the errno.
    int RemoveOriginal(const QString& path);
    // Whether RemoveOriginal removed anything before it failed.
    bool OriginalTouched() const { return m_touched; }

private:
    int CopyEntry(const QString& from, const QString& to);
    int CopyFolder(const QString& from, const QString& to, unsigned mode);
    int CopyFile(const QString& from, const QString& to, unsigned mode);
    int RemoveTree(const QString& path, bool original);

    FileCommands::FaultHook m_hook;
    bool m_madeRoot = false;
    bool m_touched = false;
};
