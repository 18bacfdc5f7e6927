#pragma once
// The main window's toolbar. It has nothing of its own: the window fills it
// with its twelve items when it opens and dispatches their clicks by name.
#include <QToolBar>

class VaroToolbar : public QToolBar {
    Q_OBJECT
public:
    explicit VaroToolbar(QWidget* parent = nullptr);
};
