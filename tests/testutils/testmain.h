#pragma once
// Test entry points. Every test process runs with its own temporary HOME and
// XDG folders, set before the application object exists, so the preferences
// folder, the thumbnail cache and the favourites are the test's own and the
// real user's files are never touched.
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

namespace TestUtils {

// Creates the sandbox (HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME,
// XDG_RUNTIME_DIR) and forces the offscreen platform. Returns the sandbox.
QTemporaryDir* PrepareSandbox();

// The sandbox's home folder (valid after PrepareSandbox).
QString SandboxHome();

} // namespace TestUtils

#define VARO_TEST_MAIN_IMPL(AppClass, TestObject)                 \
    int main(int argc, char* argv[])                              \
    {                                                             \
        QScopedPointer<QTemporaryDir> sandbox(TestUtils::PrepareSandbox()); \
        AppClass app(argc, argv);                                 \
        app.setAttribute(Qt::AA_Use96Dpi, true);                  \
        TestObject tc;                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                \
        return QTest::qExec(&tc, argc, argv);                     \
    }

// Widget tests.
#define VARO_TEST_MAIN(TestObject) VARO_TEST_MAIN_IMPL(QApplication, TestObject)
// Logic tests that still need QImage/QFont (no widgets).
#define VARO_TEST_GUI_MAIN(TestObject) VARO_TEST_MAIN_IMPL(QGuiApplication, TestObject)
// Pure logic tests.
#define VARO_TEST_GUILESS_MAIN(TestObject) VARO_TEST_MAIN_IMPL(QCoreApplication, TestObject)
