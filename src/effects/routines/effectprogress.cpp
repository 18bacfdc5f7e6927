/*
 * Relays each progress report from a routine, unchanged, as the OnProg signal.
 */
#include "effects/routines/effectprogress.h"

MyProgress::MyProgress(QObject* parent)
    : QObject(parent)
{
}

void MyProgress::OnProgress(qint32 current, qint32 total)
{
    Q_EMIT OnProg(current, total);
}
