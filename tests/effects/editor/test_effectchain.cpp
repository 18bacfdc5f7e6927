// The chain model and its renderer, without a window: rows and picture slots
// stay in step, and the renderer reports the current job's results only, in
// row order, each from the picture before it.
#include "testutils/testmain.h"
#include "testutils/trackedpicture.h"

#include "effects/editor/chainrenderer.h"
#include "effects/editor/effectchain.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <atomic>

namespace {
QImage Filled(int grey)
{
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(qRgb(grey, grey, grey));
    return image;
}

int Grey(const QImage& image) { return qRed(image.pixel(0, 0)); }

// A step that adds its column-2 value to the grey of its input.
QImage AddStep(const ChainStep& step, const QImage& input, const ChainRenderer::Progress& progress,
               const CancelToken& = CancelToken())
{
    if (progress)
        progress(1, 2);
    return Filled(Grey(input) + step.Value(2));
}

ChainStep Step(int value)
{
    return {1, {QString(), QStringLiteral("1"), QString::number(value)}};
}
} // namespace

class TestEffectChain : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cellValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("negative") << "-35" << -35;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("leading number") << "12px" << 12;
        QTest::newRow("no number") << "abc" << 0;
        QTest::newRow("plus") << "+250" << 250;
    }
    void cellValues()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        ChainStep step{1, {QString(), QString(), text}};
        QCOMPARE(step.Value(2), value);
    }

    void rowsAndSlotsStayInStep()
    {
        EffectChain chain;
        QAbstractItemModelTester tester(&chain, QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(chain.Append(10 + i, QStringLiteral("E%1").arg(i), {QString::number(i)}), i);
            chain.SetPicture(i + 1, Filled(i + 1));
        }
        QCOMPARE(chain.Cell(2, 0), QStringLiteral("E2"));
        QCOMPARE(chain.Cell(2, 1), QStringLiteral("12"));
        QCOMPARE(chain.Cell(2, 2), QStringLiteral("2"));
        QCOMPARE(chain.Type(3), 13);

        // The removed row's result goes; the later results move up with their rows.
        chain.Remove(1);
        QCOMPARE(chain.ListCount(), 3);
        QCOMPARE(chain.Cell(1, 0), QStringLiteral("E2"));
        QCOMPARE(Grey(chain.Picture(2)), 3);
        QCOMPARE(Grey(chain.Final()), 4);

        // A move keeps the pictures where they are: they belong to the old order.
        QVERIFY(chain.Move(0, 2));
        QCOMPARE(chain.Cell(2, 0), QStringLiteral("E0"));
        QCOMPARE(chain.Cell(0, 0), QStringLiteral("E2"));
        QVERIFY(chain.moveRows(QModelIndex(), 2, 1, QModelIndex(), 0));
        QCOMPARE(chain.Cell(0, 0), QStringLiteral("E0"));
        QVERIFY(!chain.Move(1, 1));
        QVERIFY(!chain.Move(0, 3));
    }

    void chainHoldsAtMost255Steps()
    {
        EffectChain chain;
        for (int i = 0; i < EffectChain::kMaxSteps; ++i)
            QCOMPARE(chain.Append(8, QStringLiteral("Blur")), i);
        QVERIFY(chain.IsFull());
        QCOMPARE(chain.Append(8, QStringLiteral("Blur")), -1);
        QCOMPARE(chain.ListCount(), 255);
        chain.SetPicture(255, Filled(9));
        QCOMPARE(Grey(chain.Final()), 9);
    }

    void rendersInOrderFromThePictureBefore()
    {
        ChainRenderer renderer([](const ChainStep& step, const QImage& input,
                                  const ChainRenderer::Progress& progress, const CancelToken&) {
            return AddStep(step, input, progress);
        });
        QSignalSpy rows(&renderer, &ChainRenderer::rowRendered);
        QSignalSpy finished(&renderer, &ChainRenderer::finished);
        renderer.Start(2, Filled(10), {Step(5), Step(1), Step(20)});
        QVERIFY(renderer.IsRendering());
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!renderer.IsRendering());
        QCOMPARE(rows.size(), 3);
        QList<int> order;
        QList<int> greys;
        for (const auto& r : rows) {
            order << r.at(0).toInt();
            greys << Grey(r.at(1).value<QImage>());
        }
        QCOMPARE(order, (QList<int>{2, 3, 4}));
        QCOMPARE(greys, (QList<int>{15, 16, 36}));
    }

    void newerJobSupersedesOlder()
    {
        // The first job's step waits until the second job has been started:
        // its token is cancelled then, and nothing of it may be reported.
        QSemaphore entered, release;
        bool first = true;
        bool firstCancelled = false;
        ChainRenderer renderer([&](const ChainStep& step, const QImage& input,
                                   const ChainRenderer::Progress& progress, const CancelToken& cancel) {
            if (first) {
                first = false;
                entered.release();
                release.acquire();
                firstCancelled = cancel.IsCancelled();
            }
            return AddStep(step, input, progress);
        });
        QSignalSpy rows(&renderer, &ChainRenderer::rowRendered);
        QSignalSpy finished(&renderer, &ChainRenderer::finished);
        QSignalSpy idle(&renderer, &ChainRenderer::becameIdle);
        renderer.Start(0, Filled(0), {Step(1), Step(1)});
        QVERIFY(entered.tryAcquire(1, 5000));
        renderer.Start(0, Filled(0), {Step(7), Step(1)});
        release.release();
        QTRY_COMPARE(idle.size(), 1);
        QVERIFY(firstCancelled);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(Grey(rows.at(0).at(1).value<QImage>()), 7);
        QCOMPARE(Grey(rows.at(1).at(1).value<QImage>()), 8);
    }

    // Deleting the renderer (its window closing) never waits for the step at
    // work: the render thread ends it by itself and lets go of the pictures
    // it holds there.
    void deletedMidStepWaitsForNothing()
    {
        QSemaphore started;
        QSemaphore finish;
        auto* renderer = new ChainRenderer([&](const ChainStep&, const QImage&, const ChainRenderer::Progress&,
                                               const CancelToken&) {
            started.release();
            // A routine that takes long to notice the cancel.
            finish.tryAcquire(1, 5000);
            return Filled(1);
        });
        renderer->Start(0, TestUtils::TrackedPicture({64, 64}), {Step(1), Step(2)});
        QVERIFY(started.tryAcquire(1, 5000));
        QElapsedTimer deleting;
        deleting.start();
        delete renderer;
        QVERIFY2(deleting.elapsed() < 1000, qPrintable(QString::number(deleting.elapsed())));
        QVERIFY(!TestUtils::g_pictureFreedOn.load());
        finish.release();
        QTRY_VERIFY(TestUtils::g_pictureFreedOn.load());
        QVERIFY(TestUtils::g_pictureFreedOn.load() != QThread::currentThread());
        // The abandoned job reports nothing, not even to a deleted renderer.
        QTest::qWait(50);
    }

    void failedStepEndsTheJob()
    {
        ChainRenderer renderer([](const ChainStep& step, const QImage& input,
                                  const ChainRenderer::Progress& progress, const CancelToken&) {
            return step.Value(2) < 0 ? QImage() : AddStep(step, input, progress);
        });
        QSignalSpy rows(&renderer, &ChainRenderer::rowRendered);
        QSignalSpy failed(&renderer, &ChainRenderer::rowFailed);
        QSignalSpy finished(&renderer, &ChainRenderer::finished);
        renderer.Start(0, Filled(0), {Step(1), Step(-1), Step(1)});
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toInt(), 1);
        QVERIFY(!renderer.IsRendering());
    }
};

VARO_TEST_GUI_MAIN(TestEffectChain)
#include "test_effectchain.moc"
