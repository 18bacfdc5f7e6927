#pragma once
// What the favourite dialog and the name dialog share: a sheet over the main
// window with a fixed content area, the basic menu bar whose six window
// commands it carries out, and Ctrl+W, which closes it like Cancel. A new
// sheet is made for every use and presented with exec().
#include <QDialog>

class FaveSheet : public QDialog {
    Q_OBJECT
public:
    FaveSheet(const QSize& contentSize, QWidget* parent);

    // Whether the sheet works on the favourites (and so closes when a failed
    // save undoes changes under it).
    virtual bool OverFavourites() const { return true; }

    // The area the controls are placed on, at their declared positions.
    QWidget* Content() const { return m_content; }

protected:
    // Places a child of the content area at its declared rectangle.
    template <typename T> T* Put(T* control, const char* name, const QRect& at)
    {
        control->setObjectName(QString::fromLatin1(name));
        control->setGeometry(at);
        return control;
    }

private:
    QWidget* m_content;
};
