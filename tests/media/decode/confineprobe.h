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
    // Calls on the program (each setting what it already has).
    qint32 limitParent;
    qint32 priorityParent;
    qint32 affinityParent;
    qint32 schedulerParent;
    qint32 ioPriorityParent;
    // System V shared memory: a segment of its own, and the program's.
    qint32 makeSegment;
    qint32 attachSegment;
    // The machine's ports and the kernel's log.
    qint32 ioPrivilege;
    qint32 ioPorts;
    qint32 kernelLog;
};
