#pragma once
// The real program started beside a test, and whether it answers later
// starts. Tests that include this define VAROLUNE_PROGRAM.
#include <QLocalSocket>
#include <QProcess>
#include <QStringList>
#include <memory>

namespace TestUtils {

// The real program, on the configuration folder below `configHome`. Its
// runtime folder is this test's, unless `runtime` says "unset" or names
// another folder. A `launcher` (a command that runs the program given as its
// last argument: unshare) starts it when given.
inline std::unique_ptr<QProcess> StartProgram(const QString& configHome, const QString& runtime = QString(),
                                              const QStringList& launcher = {})
{
    auto program = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", configHome);
    if (runtime == "unset")
        env.remove("XDG_RUNTIME_DIR");
    else if (!runtime.isEmpty())
        env.insert("XDG_RUNTIME_DIR", runtime);
    program->setProcessEnvironment(env);
    program->setProcessChannelMode(QProcess::ForwardedChannels);
    const QStringList command = launcher + QStringList{QStringLiteral(VAROLUNE_PROGRAM)};
    program->start(command.first(), command.mid(1));
    return program;
}

// A program listens on the socket of that name.
inline bool Answers(const QString& socketName)
{
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(socketName);
    return socket.waitForConnected(1000);
}

// The program's loop answers a later start's request (which brings its
// window forward); its start may still be under way.
inline bool Running(const QString& socketName)
{
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(socketName);
    if (!socket.waitForConnected(1000))
        return false;
    socket.write("forward\n");
    if (!socket.waitForBytesWritten(1000))
        return false;
    while (!socket.canReadLine() && socket.waitForReadyRead(1000)) {
    }
    return socket.readLine() == "ok\n";
}

// The command runs and succeeds (a probe of what the machine allows).
inline bool Runs(const QStringList& command)
{
    QProcess probe;
    probe.start(command.first(), command.mid(1));
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

} // namespace TestUtils
