// The controls' events: raised inside the statement that causes them, and only when the value
// really changes where that is the rule; what the lists show.

#include "support/Sandbox.h"
#include "support/System.h"

#include <host/controls/ComboBox.h>
#include <host/controls/DirListBox.h>
#include <host/controls/DriveListBox.h>
#include <host/controls/FileListBox.h>
#include <host/controls/Form.h>
#include <host/os/Platform.h>
#include <host/runtime/Program.h>
#include <host/runtime/RuntimeError.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QLineEdit>
#include <QTest>

using host::RuntimeError;

class TestControls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dirListRaisesChangeOnlyWhenThePathChanges()
    {
        testing::Sandbox box;
        box.makeDir("a/zeta");
        box.makeDir("a/Alpha");
        testing::hide(box.makeDir("a/.hidden"));
        host::DirListBox list(nullptr);
        int changes = 0;
        QString seenInside;
        list.Change.handle([&] { ++changes; seenInside = list.Path(); });

        list.setPath(box.path("a"));
        QCOMPARE(changes, 1);
        QCOMPARE(seenInside, box.path("a")); // raised after the path is set, before returning
        list.setPath(box.path("a") + host::Separator()); // the same directory
        QCOMPARE(changes, 1);

        // Ancestors from the root down, then the subdirectories by name, hidden ones left out.
        const int n = list.ListCount();
        QCOMPARE(list.List(0), testing::rootOf(box.path()));
        QCOMPARE(list.List(n - 3), box.path("a"));
        QCOMPARE(list.List(n - 2), box.path("a/Alpha"));
        QCOMPARE(list.List(n - 1), box.path("a/zeta"));
    }
    void dirListFailureChangesNothing()
    {
        testing::Sandbox box;
        host::DirListBox list(nullptr);
        list.setPath(box.path());
        int changes = 0;
        list.Change.handle([&] { ++changes; });
        for (const QString &bad : {box.path("missing"), QString()}) {
            QVERIFY_THROWS_EXCEPTION(RuntimeError, list.setPath(bad));
            QCOMPARE(list.Path(), box.path());
        }
        QCOMPARE(changes, 0);
    }

    void fileListShowsMatchingFilesByName()
    {
        testing::Sandbox box;
        for (const char *name : {"b.gb", "A.GB", "c.Gb", "notes.txt", "README", ".hidden.gb"})
            box.writeFile(name, "x");
        testing::hide(box.path(".hidden.gb"));
        box.makeDir("folder.gb");
        host::FileListBox list(nullptr);
        list.setPath(box.path());
        list.setPattern(QStringLiteral("*.gb"));
        QStringList shown;
        for (int i = 0; i < list.ListCount(); ++i)
            shown << list.List(i);
        QCOMPARE(shown, (QStringList{"A.GB", "b.gb", "c.Gb"}));
        list.setPattern(QStringLiteral("*.*")); // every file, with or without a dot
        QCOMPARE(list.ListCount(), 5);
        QCOMPARE(list.FileName(), QString()); // nothing selected after a refresh
        QVERIFY_THROWS_EXCEPTION(RuntimeError, list.setPath(box.path("missing")));
        QCOMPARE(list.Path(), box.path());
    }
    void fileListClickAndKeyboardRaiseClick()
    {
        testing::Sandbox box;
        for (const char *name : {"a.gb", "b.gb", "c.gb"})
            box.writeFile(name, "x");
        QWidget window;
        window.resize(300, 300);
        auto *list = new host::FileListBox(&window);
        list->setGeometry(0, 0, 300, 300);
        list->setPath(box.path());
        QStringList clicked;
        list->Click.handle([&] { clicked << list->FileName(); });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        testing::clickFile(*list, QStringLiteral("b.gb"));
        testing::clickFile(*list, QStringLiteral("b.gb")); // the same entry again counts again
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(clicked, (QStringList{"b.gb", "b.gb", "c.gb"}));
        list->setPattern(QStringLiteral("*.gb")); // code changes raise no Click
        QCOMPARE(clicked.size(), 3);
    }

    void comboBox()
    {
        host::ComboBox combo(QStringLiteral("Combo1"), nullptr);
        int clicks = 0;
        combo.Click.handle([&] { ++clicks; });
        combo.AddItem(QStringLiteral("one"));
        combo.AddItem(QStringLiteral("two"));
        QCOMPARE(combo.ListIndex().value(), qint16(-1)); // appending selects nothing
        QCOMPARE(combo.currentText(), QStringLiteral("Combo1"));
        combo.setListIndex(host::Integer(1));
        combo.setListIndex(host::Integer(1)); // setting the index always raises Click
        QCOMPARE(clicks, 2);
        QVERIFY_THROWS_EXCEPTION(RuntimeError, combo.setListIndex(host::Integer(2)));

        QTest::keyClicks(combo.lineEdit(), QStringLiteral("one"));
        QTest::keyClick(combo.lineEdit(), Qt::Key_Return);
        QCOMPARE(clicks, 2);
        QCOMPARE(combo.ListIndex().value(), qint16(1));
    }

    void driveListSelectsTheLongestRoot()
    {
        testing::Sandbox box;
        const QString usb = box.makeDir("media/usb");
        const QString usb2 = box.makeDir("media/usb2");
        const QString root = testing::rootOf(box.path());
        const QString sep = host::Separator();
        host::ScopedVolumeSource volumes([&] {
            return QList<host::Volume>{{root, ""}, {usb, "USB"}, {usb2, ""}};
        });
        host::DriveListBox drives(nullptr);
        QCOMPARE(drives.Drive(), root); // the current directory's drive
        int changes = 0;
        drives.Change.handle([&] { ++changes; });
        drives.setDrive(usb2 + sep + "games");
        QCOMPARE(drives.Drive(), usb2);
        QCOMPARE(changes, 1);
        drives.setDrive(usb2); // the same drive: no event
        QCOMPARE(changes, 1);
        drives.setDrive(usb + sep + "x");
        QCOMPARE(drives.Drive(), usb);
        QCOMPARE(drives.currentText(), host::volumeText({usb, "USB"}));
        drives.setDrive(root + "etc");
        QCOMPARE(drives.Drive(), root);
        QCOMPARE(changes, 3);
    }

    // As the system's drive list shows a drive.
    void volumeText_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("shown");
        if (host::Separator() == QLatin1String("/")) {
            QTest::newRow("root") << "/" << "" << "/";
            QTest::newRow("labelled") << "/media/usb" << "USB" << "/media/usb [USB]";
        } else {
            QTest::newRow("no label") << "C:\\" << "" << "c:";
            QTest::newRow("labelled") << "D:\\" << "GAMES 2" << "d: [GAMES 2]";
        }
    }
    void volumeText()
    {
        QFETCH(QString, root);
        QFETCH(QString, label);
        QFETCH(QString, shown);
        QCOMPARE(host::volumeText({root, label}), shown);
    }

    void realVolumesHoldTheCurrentDirectory()
    {
        const QList<host::Volume> volumes = host::mountedVolumes();
        QVERIFY(!volumes.isEmpty());
        const QString current = QDir::toNativeSeparators(QDir::currentPath());
        QVERIFY2(std::any_of(volumes.cbegin(), volumes.cend(),
                             [&](const host::Volume &v) { return current.startsWith(v.root, Qt::CaseInsensitive); }),
                 qPrintable(current));
        if (host::Separator() == QLatin1String("/")) {
            QCOMPARE(volumes.first().root, QStringLiteral("/"));
            for (const host::Volume &volume : volumes) {
                QVERIFY2(QFileInfo(volume.root).isDir(), qPrintable(volume.root));
                QVERIFY2(!volume.root.startsWith("/proc") && !volume.root.startsWith("/sys"), qPrintable(volume.root));
            }
        } else {
            // Drive letters, in order; one that is not ready is listed all the same.
            for (qsizetype i = 0; i < volumes.size(); ++i) {
                QVERIFY2(QRegularExpression("^[A-Z]:\\\\$").match(volumes[i].root).hasMatch(), qPrintable(volumes[i].root));
                QVERIFY(i == 0 || volumes[i - 1].root < volumes[i].root);
            }
        }
    }

    void defaultInstanceLoadsInsideItsFirstUse()
    {
        struct Probe : host::Form {
            Probe(QList<QString> &log) : host::Form(QStringLiteral("Probe"), 1500, 1500), log(log) {}
            void Form_Load() override { log << QStringLiteral("load"); }
            QList<QString> &log;
        };
        QList<QString> log;
        host::DefaultInstance<Probe> probe([&] { log << QStringLiteral("create"); return std::make_unique<Probe>(log); });
        QVERIFY(!probe.exists());
        log << QStringLiteral("before");
        probe().setWindowTitle(QStringLiteral("used"));
        log << QStringLiteral("after");
        probe();
        QCOMPARE(log, (QList<QString>{"before", "create", "load", "after"}));
        QVERIFY(!probe().isVisible());
    }

    void untrappedErrorIsShownAndTheProgramGoesOn()
    {
        testing::Sandbox box;
        host::SetProgramTitle(QStringLiteral("Palvane"));
        QStringList steps;
        host::RunEvent([&] {
            steps << "first";
            throw RuntimeError(host::err::PathNotFound, QStringLiteral("Cannot read \"/x\""));
            steps << "never";
        });
        host::RunEvent([&] { steps << "next event"; });
        QCOMPARE(steps, (QStringList{"first", "next event"}));
        QCOMPARE(box.messages.shown.size(), 1);
        QCOMPARE(box.messages.shown[0].prompt, QStringLiteral("Cannot read \"/x\""));
        QCOMPARE(box.messages.shown[0].title, QStringLiteral("Palvane"));

        host::End();
        host::RunEvent([&] { steps << "after the end"; });
        QCOMPARE(steps.size(), 2);
    }
};

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
