#pragma once
// The kinds of file the program can name in file dialogs. Built once at
// start-up, before the application object; only the application type is
// read afterwards, as the filter of the application chooser.
#include <QString>

namespace FileTypes {

struct FileType {
    QString name;
    QString extensions;  // each with its dot, joined by ";"; empty for none
    QString macType;     // four-character classic type code, "????" for any
    QString macCreator;

    // The file-dialog filter text, e.g. "image/png (*.png)".
    QString FilterText() const;
};

// Builds the set; later calls do nothing.
void Setup();

// The application type. On Linux an application is a desktop entry, so it
// names ".desktop" files; the chooser also accepts executables.
const FileType& AppExeMac();

} // namespace FileTypes
