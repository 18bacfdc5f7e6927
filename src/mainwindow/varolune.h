#pragma once
// The main window: one instance for the whole run, the hub whose state the
// browser, the viewer and the favourites share. Its controls are built by
// their own files; this file holds the frame: geometry, opening, activation
// and closing.
#include <QMainWindow>
#include <QString>

class Varolune : public QMainWindow {
    Q_OBJECT
public:
    // Lays the window out (content area 700 by 493, at least 700 by 400) and
    // runs Event_Open.
    explicit Varolune(QWidget* parent = nullptr);
    ~Varolune() override;

    // The bounds the preferences store: Top and Left are the window's position
    // on screen, Width and Height the content area below the menu bar and the
    // toolbar. SetBounds takes any integers and keeps the window usable: the
    // size within its valid range, the title bar on a screen.
    int Top() const;
    int Left() const;
    int Width() const;
    int Height() const;
    void SetBounds(int top, int left, int width, int height);

    void Event_Open();
    void Event_Deactivate();
    void Event_Close();
    // Makes the home folder the listed one.
    void LoadDefaultThumbs();

    // Browsing and viewing state: the shown item with its kind and format
    // label, and the listed folder with its kind.
    QString selmediafile;
    QString selmediakind;
    QString selmediatype;
    QString selthumbdir;
    QString selthumbkind;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Height of what sits above and below the content area.
    int ChromeHeight() const;
    // The window's rectangle in its normal state, even when it is minimised
    // or maximised.
    QRect RestoredGeometry() const;
    void StoreBounds();
};
