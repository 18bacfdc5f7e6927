#pragma once
// What the confineprobe reports on its socket once it is confined: what was
// in force, and each attempt's errno (0: the attempt worked).
#include <QtGlobal>

struct ProbeReport {
    qint32 landlockAbi;
    qint32 noNewPrivileges;
    qint32 seccomp;
    qint32 readHome;
    qint32 writeTemp;
    qint32 connectLocal;
    qint32 spawnProgram;
    qint32 execProgram;
    qint32 signalParent;
};
