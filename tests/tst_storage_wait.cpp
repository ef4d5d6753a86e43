// The wait for storage in its three parts, each driven directly: the pool a call runs on, the
// completion that wakes the waiting thread, and the window with its give-up rule. Every order
// that matters is forced with latches, never left to timing.

#include "support/Deadline.h"

#include <host/runtime/MsgBox.h>
#include <host/runtime/Program.h>
#include <host/runtime/StorageWait.h>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <future>
#include <semaphore>
#include <thread>

namespace {

constexpr int CaseSeconds = 60;

class NoBoxes final : public host::MessageBoxes {
public:
    int show(const QString &, int, const QString &) override { return host::vbOK; }
};

QProgressDialog *waitWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("storageWait") && widget->isVisible())
            return qobject_cast<QProgressDialog *>(widget);
    return nullptr;
}

QPushButton *cancelButton(QProgressDialog *window)
{
    return window ? window->findChild<QPushButton *>() : nullptr;
}

// Runs `step` inside the wait's event loop once `ready` holds, looking every few milliseconds.
void whenReady(std::function<bool()> ready, std::function<void()> step)
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ready = std::move(ready), step = std::move(step)] {
        if (!ready())
            return;
        timer->stop();
        timer->deleteLater();
        step();
    });
    timer->start(5);
}

const host::WaitTerms Read{.doing = QStringLiteral("Reading"), .path = QStringLiteral("/share/a.bmp")};
const host::WaitTerms Save{.doing = QStringLiteral("Saving"),
                           .path = QStringLiteral("/share/Gameboy.INI"),
                           .givingUp = host::GivingUp::BeforeItCommits};

} // namespace

class StorageWaitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Exactly one of commit and give-up wins, whichever comes first, and however they race.
    void commitAndGiveUpExcludeEachOther()
    {
        host::StorageProgress first;
        QVERIFY(first.commit());
        QVERIFY(!first.giveUp());
        QVERIFY(first.commit() && first.committed() && !first.givenUp());
        host::StorageProgress second;
        QVERIFY(second.giveUp());
        QVERIFY(!second.commit());
        QVERIFY(second.givenUp() && !second.committed());

        for (int round = 0; round < 2000; ++round) {
            host::StorageProgress progress;
            std::atomic<bool> go{false};
            bool committed = false;
            std::thread racer([&] {
                while (!go.load()) {
                }
                committed = progress.commit();
            });
            go.store(true);
            const bool givenUp = progress.giveUp();
            racer.join();
            QVERIFY2(committed != givenUp, qPrintable(QStringLiteral("round %1: commit %2, give-up %3")
                                                          .arg(round).arg(committed).arg(givenUp)));
        }
    }

    // A call that ends at once, or within the quiet 50 ms, is answered without the event loop:
    // nothing queued for the window's thread runs inside it.
    void answeredWithoutEvents_data()
    {
        QTest::addColumn<int>("takesMs");
        QTest::newRow("at once") << 0;
        QTest::newRow("within 50 ms") << 5;
    }
    void answeredWithoutEvents()
    {
        QFETCH(int, takesMs);
        const testing::Deadline deadline(CaseSeconds, "answeredWithoutEvents");
        NoBoxes boxes;
        host::Program program(boxes);
        bool eventRan = false;
        // Gone with this case, so that it never runs in a later one.
        QTimer event;
        event.setSingleShot(true);
        connect(&event, &QTimer::timeout, this, [&] { eventRan = true; });
        event.start(0);
        const std::optional<int> answer = host::waitForStorage<int>(program.waits(), Read, [takesMs](host::StorageProgress &) {
            std::this_thread::sleep_for(std::chrono::milliseconds(takesMs));
            return 7;
        });
        QCOMPARE(answer, std::optional<int>(7));
        QVERIFY(!eventRan);
        QVERIFY(!waitWindow());
    }

    // A call that lasts shows the window, and its answer comes as soon as it ends.
    void answeredAfterTheWindow()
    {
        const testing::Deadline deadline(CaseSeconds, "answeredAfterTheWindow");
        NoBoxes boxes;
        host::Program program(boxes);
        program.setTitle(QStringLiteral("Palvane"));
        std::binary_semaphore release(0);
        QString title;
        whenReady([] { return waitWindow() != nullptr; }, [&] {
            title = waitWindow()->windowTitle();
            release.release();
        });
        const std::optional<int> answer = host::waitForStorage<int>(program.waits(), Read, [&](host::StorageProgress &) {
            release.acquire();
            return 9;
        });
        QCOMPARE(answer, std::optional<int>(9));
        QCOMPARE(title, QStringLiteral("Palvane"));
        QVERIFY(!waitWindow());
    }

    // Cancel that comes before a save commits gives the save up, and the save learns it at its
    // commit; Cancel that comes after leaves the save to end, and only Cancel goes.
    void cancelAndCommit_data()
    {
        QTest::addColumn<bool>("cancelFirst");
        QTest::newRow("cancel, then commit") << true;
        QTest::newRow("commit, then cancel") << false;
    }
    void cancelAndCommit()
    {
        QFETCH(bool, cancelFirst);
        const testing::Deadline deadline(CaseSeconds, "cancelAndCommit");
        NoBoxes boxes;
        host::Program program(boxes);
        std::binary_semaphore mayCommit(0), committedNow(0), mayEnd(0);
        std::promise<bool> commitResult;
        std::future<bool> committed = commitResult.get_future();
        bool cancelGone = false;
        if (cancelFirst) {
            whenReady([] { return cancelButton(waitWindow()) != nullptr; }, [&] { cancelButton(waitWindow())->click(); });
        } else {
            // Cancel is offered, the save commits, and only then is Cancel clicked.
            whenReady([] { return cancelButton(waitWindow()) != nullptr; }, [&] {
                mayCommit.release();
                whenReady([&] { return committedNow.try_acquire(); }, [&] {
                    cancelButton(waitWindow())->click();
                    whenReady([] { return waitWindow() && !cancelButton(waitWindow()); }, [&] {
                        cancelGone = true;
                        mayEnd.release();
                    });
                });
            });
        }
        const std::optional<int> answer = host::waitForStorage<int>(program.waits(), Save, [&](host::StorageProgress &progress) {
            mayCommit.acquire();
            const bool mayChange = progress.commit();
            commitResult.set_value(mayChange);
            if (mayChange) {
                committedNow.release();
                mayEnd.acquire();
            }
            return 1;
        });
        if (cancelFirst) {
            QVERIFY(!answer);
            mayCommit.release();
            QVERIFY(!committed.get()); // the save leaves the file as it was
        } else {
            QCOMPARE(answer, std::optional<int>(1));
            QVERIFY(committed.get());
            QVERIFY(cancelGone);
        }
        QVERIFY(!waitWindow());
    }

    // The program's end during a read ends the wait, and with it the event that made it; during
    // a save it is taken once the save is done.
    void programEndsDuringAWait_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("read") << false;
        QTest::newRow("save") << true;
    }
    void programEndsDuringAWait()
    {
        QFETCH(bool, save);
        const testing::Deadline deadline(CaseSeconds, "programEndsDuringAWait");
        NoBoxes boxes;
        host::Program program(boxes);
        std::binary_semaphore release(0);
        // Ended from an event the wait lets through, as the session's end is.
        QTimer ending, releasing;
        ending.setSingleShot(true);
        releasing.setSingleShot(true);
        connect(&releasing, &QTimer::timeout, this, [&] { release.release(); });
        connect(&ending, &QTimer::timeout, this, [&] {
            program.End();
            if (save)
                releasing.start(200);
        });
        ending.start(100);
        bool ended = false;
        std::optional<int> answer;
        try {
            answer = host::waitForStorage<int>(program.waits(), save ? Save : Read, [&](host::StorageProgress &) {
                release.acquire();
                return 3;
            });
        } catch (const host::ProgramEnded &) {
            ended = true;
        }
        if (!save)
            release.release(); // the read goes on its own thread, and nothing waits for it
        QCOMPARE(ended, !save);
        QCOMPARE(answer, save ? std::optional<int>(3) : std::nullopt);
        QVERIFY(program.hasEnded());
    }

    // A call that storage holds keeps its thread; the next call gets another and ends, and the
    // pool keeps its threads for the calls after instead of starting one for each.
    void aHeldThreadStarvesNothing()
    {
        const testing::Deadline deadline(CaseSeconds, "aHeldThreadStarvesNothing");
        host::StoragePool pool;
        // Futures rather than semaphores: a call's thread may still be inside its signal when
        // the waiting side has moved on, and a future's state outlives both.
        std::promise<void> held, heldEnded, nextRan;
        std::shared_future<void> release = held.get_future().share();
        QVERIFY(pool.start([&, release] {
            release.wait();
            heldEnded.set_value();
        }));
        QVERIFY(pool.start([&] { nextRan.set_value(); }));
        nextRan.get_future().wait();
        held.set_value();
        heldEnded.get_future().wait();
        QTRY_COMPARE(pool.threads(), 2);
        for (int call = 0; call < 20; ++call) {
            auto ran = std::make_shared<std::promise<void>>();
            std::future<void> done = ran->get_future();
            QVERIFY(pool.start([ran] { ran->set_value(); }));
            done.wait();
        }
        QCOMPARE(pool.threads(), 2);
    }
};

QTEST_MAIN(StorageWaitTest)
#include "tst_storage_wait.moc"
