#pragma once
// The system's progress receiver: turns each report of a routine into the
// signal OnProg, which its owner connects to whatever shows the progress.
// It is told on the thread that runs the routine, so a direct connection
// runs the handler there too.
#include "effects/routines/effectrun.h"

#include <QObject>

class MyProgress : public QObject, public IProgressHandler {
    Q_OBJECT
public:
    explicit MyProgress(QObject* parent = nullptr);

    void OnProgress(qint32 current, qint32 total) override;

Q_SIGNALS:
    void OnProg(qint32 current, qint32 total);
};
