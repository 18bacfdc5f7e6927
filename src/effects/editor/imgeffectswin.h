#pragma once
// The image effects window: a document window opened on a picture file, in
// which an ordered chain of effects is built and saved. A new window is made
// for each use and lives on by itself.
#include <QMainWindow>

class ImgEffectsWin : public QMainWindow {
    Q_OBJECT
public:
    explicit ImgEffectsWin(QWidget* parent = nullptr);

    // Makes the file's picture the window's source. An empty path or a file
    // that is no picture leaves the window without one.
    void OpenPicture(const QString& file);
};
