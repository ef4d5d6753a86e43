// The controls' events: raised inside the statement that causes them, and only when the value
// really changes where that is the rule; what the lists show.

#include "support/Sandbox.h"

#include <host/controls/ComboBox.h>
#include <host/controls/DirListBox.h>
#include <host/controls/DriveListBox.h>
#include <host/controls/FileListBox.h>
#include <host/controls/Form.h>
#include <host/controls/ProgramStyle.h>
#include <host/os/Names.h>
#include <host/os/Volumes.h>
#include <host/runtime/Program.h>
#include <host/runtime/RuntimeError.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <memory>

using host::RuntimeError;

class TestControls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dirListRaisesChangeOnlyWhenThePathChanges()
    {
        testing::Sandbox box;
        box.makeDir("a/zeta");
        box.makeDir("a/Alpha");
        box.makeDir("a/.hidden");
        host::DirListBox list(box.program, box.reader, nullptr);
        int changes = 0;
        QString seenInside;
        list.Change.handle([&] { ++changes; seenInside = list.Path(); });

        list.setPath(box.path("a"));
        QCOMPARE(changes, 1);
        QCOMPARE(seenInside, box.path("a")); // raised after the path is set, before returning
        list.setPath(box.path("a") + host::separator()); // the same directory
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
        host::DirListBox list(box.program, box.reader, nullptr);
        list.setPath(box.path());
        int changes = 0;
        list.Change.handle([&] { ++changes; });
        for (const QString &bad : {box.path("missing"), QString()}) {
            QVERIFY_THROWS_EXCEPTION(RuntimeError, list.setPath(bad));
            QCOMPARE(list.Path(), box.path());
        }
        QCOMPARE(changes, 0);
    }

    // Only the left button opens a folder; a double-click of another is two presses of it.
    void dirListOpensWithTheLeftButtonOnly_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("opens");
        QTest::newRow("left") << Qt::LeftButton << true;
        QTest::newRow("right") << Qt::RightButton << false;
        QTest::newRow("middle") << Qt::MiddleButton << false;
    }
    void dirListOpensWithTheLeftButtonOnly()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, opens);
        testing::Sandbox box;
        box.makeDir("a/sub");
        QWidget window;
        window.resize(300, 300);
        auto *list = new host::DirListBox(box.program, box.reader, &window);
        list->setGeometry(0, 0, 300, 300);
        list->setPath(box.path("a"));
        int changes = 0;
        list->Change.handle([&] { ++changes; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QModelIndex sub = list->model()->index(list->ListCount() - 1, 0);
        QCOMPARE(list->List(sub.row()), box.path("a/sub"));
        // Through the window, which makes a double-click of two presses as the platform does.
        QTest::mouseDClick(window.windowHandle(), button, {}, list->viewport()->mapTo(&window, list->visualRect(sub).center()));
        QCOMPARE(list->Path(), opens ? box.path("a/sub") : box.path("a"));
        QCOMPARE(changes, opens ? 1 : 0);
    }

    // The program's style is the one Qt chose, and gives the menu bar's arrow for items that do
    // not fit as Qt's own style does, in either direction.
    void programStyleIsQtsOwn()
    {
        const QString chosen = QApplication::style()->name();
        host::useProgramStyle();
        host::useProgramStyle(); // the second call changes nothing
        const auto *style = qobject_cast<QProxyStyle *>(QApplication::style());
        QVERIFY(style);
        QCOMPARE(style->baseStyle()->name(), chosen);
        const std::unique_ptr<QStyle> qts(QStyleFactory::create(chosen));
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            QStyleOption option;
            option.direction = direction;
            const QIcon ours = style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &option);
            const QIcon theirs = qts->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &option);
            QVERIFY(!theirs.availableSizes().isEmpty());
            QCOMPARE(ours.availableSizes(), theirs.availableSizes());
            for (const QSize &size : theirs.availableSizes())
                QCOMPARE(ours.pixmap(size).toImage(), theirs.pixmap(size).toImage());
        }
        QCOMPARE(style->standardIcon(QStyle::SP_DirOpenIcon).pixmap(16).toImage(),
                 qts->standardIcon(QStyle::SP_DirOpenIcon).pixmap(16).toImage());
    }

    // The folder pictures are the desktop's own where its icon theme has them, and otherwise
    // the style's built-in ones, also under a theme that has none (the bare "hicolor").
    void dirListFolderPictures_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("own");
        QTest::newRow("no theme") << QString() << false;
        QTest::newRow("hicolor") << QStringLiteral("hicolor") << false;
        QTest::newRow("a desktop theme") << QStringLiteral("Desk") << true;
        QTest::newRow("a desktop theme without folders") << QStringLiteral("Bare") << false;
    }
    void dirListFolderPictures()
    {
        QFETCH(QString, theme);
        QFETCH(bool, own);
        testing::Sandbox box;
        box.makeDir("a/sub");
        for (const char *name : {"Desk", "Bare", "hicolor"}) {
            const QString dir = QStringLiteral("icons/%1").arg(QLatin1String(name));
            box.makeDir(dir + "/16x16/places");
            box.writeFile(dir + "/index.theme",
                          "[Icon Theme]\nName=x\nDirectories=16x16/places\n\n"
                          "[16x16/places]\nSize=16\nType=Fixed\n");
        }
        for (const char *name : {"folder", "folder-open"}) {
            QImage picture(16, 16, QImage::Format_ARGB32);
            picture.fill(Qt::magenta);
            QVERIFY(picture.save(box.path(QStringLiteral("icons/Desk/16x16/places/%1.png").arg(QLatin1String(name)))));
        }
        const QStringList searchPaths = QIcon::themeSearchPaths();
        const QString themeBefore = QIcon::themeName();
        QIcon::setThemeSearchPaths({box.path("icons")});
        QIcon::setThemeName(theme);
        host::DirListBox list(box.program, box.reader, nullptr);
        list.setPath(box.path("a"));
        const auto picture = [&](int row) {
            return list.model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
        };
        const int n = list.ListCount();
        const QImage open = picture(n - 2), closed = picture(n - 1); // "a", then "sub"
        QIcon::setThemeName(themeBefore);
        QIcon::setThemeSearchPaths(searchPaths);
        QVERIFY(!open.isNull() && !closed.isNull());
        QVERIFY(open != closed || own);
        if (own) {
            QCOMPARE(open.pixelColor(8, 8), QColor(Qt::magenta));
            QCOMPARE(closed.pixelColor(8, 8), QColor(Qt::magenta));
        } else {
            const auto builtIn = [&](QStyle::StandardPixmap which) {
                return list.style()->standardIcon(which).pixmap(16).toImage();
            };
            QCOMPARE(open, builtIn(QStyle::SP_DirOpenIcon));
            QCOMPARE(closed, builtIn(QStyle::SP_DirClosedIcon));
        }
    }

    void fileListShowsMatchingFilesByName()
    {
        testing::Sandbox box;
        for (const char *name : {"b.gb", "A.GB", "c.Gb", "notes.txt", "README", ".hidden.gb"})
            box.writeFile(name, "x");
        box.makeDir("folder.gb");
        host::FileListBox list(box.program, box.reader, nullptr);
        list.setPath(box.path());
        list.setPattern(QStringLiteral("*.gb"));
        QStringList shown;
        for (int i = 0; i < list.ListCount(); ++i)
            shown << list.List(i);
        QCOMPARE(shown, (QStringList{"A.GB", "b.gb", "c.Gb"}));
        list.setPattern(QStringLiteral("*.*")); // every file, with or without a dot
        QCOMPARE(list.ListCount(), 5);
        QCOMPARE(list.FileName(), QString()); // nothing selected after a refresh
        // No names of the last directory stay under a path that could not be read, where a
        // click would join them to it.
        QVERIFY_THROWS_EXCEPTION(RuntimeError, list.setPath(box.path("missing")));
        QCOMPARE(list.Path(), box.path("missing"));
        QCOMPARE(list.ListCount(), 0);
    }
    void fileListClickAndKeyboardRaiseClick()
    {
        testing::Sandbox box;
        for (const char *name : {"a.gb", "b.gb", "c.gb"})
            box.writeFile(name, "x");
        QWidget window;
        window.resize(300, 300);
        auto *list = new host::FileListBox(box.program, box.reader, &window);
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

    // Each gesture starts with b.gb chosen by a click and the focus on the list. A step is
    // "press", "move" or "release" (the left button, unless "right" or "middle" comes first) on
    // an entry or "below" the entries, "click" for a press and a release, "double" for a
    // double-click, "key" with a key and, before it, "ctrl", or "reread": the list read again
    // by code, and the focus given back to it.
    void fileListRaisesClickWhenTheUserChangesTheSelection_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<QStringList>("clicks");
        const QStringList none;
        QTest::newRow("click another") << "click a" << QStringList{"a.gb"};
        QTest::newRow("click the chosen one") << "click b" << QStringList{"b.gb"};
        QTest::newRow("click below the entries") << "click below" << none;
        QTest::newRow("drag to another") << "press b, move c, release c" << QStringList{"c.gb"};
        QTest::newRow("press another, drag back") << "press a, move b, release b" << none;
        QTest::newRow("press another, drag away") << "press a, move below, release below"
                                                  << QStringList{"a.gb"};
        QTest::newRow("down") << "key Down" << QStringList{"c.gb"};
        QTest::newRow("down, down at the end") << "key Down, key Down" << QStringList{"c.gb"};
        QTest::newRow("typed name") << "key A" << QStringList{"a.gb"};
        QTest::newRow("ctrl+down, space") << "ctrl key Down, key Space" << QStringList{"c.gb"};
        QTest::newRow("space on the chosen one") << "key Space" << none;
        QTest::newRow("reread, space") << "reread, key Space" << QStringList{"a.gb"};
        QTest::newRow("reread, click the one chosen before") << "reread, click b" << QStringList{"b.gb"};
        // Only the left button chooses.
        QTest::newRow("right click another") << "right click a" << none;
        QTest::newRow("middle click another") << "middle click c" << none;
        QTest::newRow("right double-click another") << "right double a" << none;
        QTest::newRow("middle double-click another") << "middle double c" << none;
        QTest::newRow("right drag to another") << "right press a, right move c, right release c" << none;
        QTest::newRow("right click during a left drag") << "press a, right click c, release a" << QStringList{"a.gb"};
        QTest::newRow("right click, then left") << "right click c, click a" << QStringList{"a.gb"};
    }
    void fileListRaisesClickWhenTheUserChangesTheSelection()
    {
        QFETCH(QString, gesture);
        QFETCH(QStringList, clicks);
        testing::Sandbox box;
        for (const char *name : {"a.gb", "b.gb", "c.gb"})
            box.writeFile(name, "x");
        QWidget window;
        window.resize(300, 300);
        auto *list = new host::FileListBox(box.program, box.reader, &window);
        list->setGeometry(0, 0, 300, 300);
        list->setPath(box.path());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        testing::clickFile(*list, QStringLiteral("b.gb"));
        list->setFocus();
        QStringList clicked;
        list->Click.handle([&] { clicked << list->FileName(); });
        QString chosen = QStringLiteral("b.gb");

        QWidget *viewport = list->viewport();
        const auto at = [&](const QString &where) {
            if (where == QLatin1String("below"))
                return QPoint(5, viewport->height() - 3);
            const int row = where.at(0).unicode() - 'a';
            return list->visualRect(list->model()->index(row, 0)).center();
        };
        const QHash<QString, Qt::Key> keys = {
            {"Down", Qt::Key_Down}, {"Space", Qt::Key_Space}, {"A", Qt::Key_A}};
        for (const QString &step : gesture.split(QStringLiteral(", "))) {
            QStringList words = step.split(QLatin1Char(' '));
            const bool ctrl = words.first() == QLatin1String("ctrl");
            if (ctrl)
                words.removeFirst();
            Qt::MouseButton button = Qt::LeftButton;
            if (words.first() == QLatin1String("right") || words.first() == QLatin1String("middle"))
                button = words.takeFirst() == QLatin1String("right") ? Qt::RightButton : Qt::MiddleButton;
            const QString &verb = words.at(0), &what = words.last();
            if (verb == QLatin1String("reread")) {
                list->setPath(box.path());
                list->clearFocus();
                list->setFocus(); // the view puts its focus frame on the first entry
                chosen.clear();
            } else if (verb == QLatin1String("press"))
                QTest::mousePress(viewport, button, {}, at(what));
            else if (verb == QLatin1String("move"))
                QTest::mouseMove(viewport, at(what));
            else if (verb == QLatin1String("release"))
                QTest::mouseRelease(viewport, button, {}, at(what));
            else if (verb == QLatin1String("click"))
                QTest::mouseClick(viewport, button, {}, at(what));
            else if (verb == QLatin1String("double"))
                QTest::mouseDClick(viewport, button, {}, at(what));
            else
                QTest::keyClick(list, keys.value(what), ctrl ? Qt::ControlModifier : Qt::NoModifier);
        }
        QCOMPARE(clicked, clicks);
        // What the list shows chosen is what the last Click told.
        QCOMPARE(list->FileName(), clicked.isEmpty() ? chosen : clicked.last());
    }

    void comboBox()
    {
        testing::Sandbox box;
        host::ComboBox combo(box.program, QStringLiteral("Combo1"), nullptr);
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
        host::DriveListBox drives(box.program, nullptr, [&] {
            return QList<host::Volume>{{testing::rootOf(usb), ""}, {usb, "USB"}, {usb2, ""}};
        });
        QCOMPARE(drives.root(), testing::rootOf(usb)); // the current directory's drive
        int changes = 0;
        drives.Change.handle([&] { ++changes; });
        drives.setDrive(usb2 + host::separator() + "games");
        QCOMPARE(drives.root(), usb2);
        QCOMPARE(changes, 1);
        drives.setDrive(usb2); // the same drive: no event
        QCOMPARE(changes, 1);
        drives.setDrive(usb + host::separator() + "x");
        QCOMPARE(drives.root(), usb);
        QCOMPARE(drives.currentText(), usb + " [USB]");
        drives.setDrive(testing::rootOf(usb) + "etc");
        QCOMPARE(drives.root(), testing::rootOf(usb));
        // A path that differs from a drive's only in case is on that drive where names are
        // compared without regard to case (Windows), as a stored "c:\roms" is on drive C:.
        const QString upper = box.makeDir("media/USB3");
        host::DriveListBox cased(box.program, nullptr, [&] {
            return QList<host::Volume>{{testing::rootOf(upper), ""}, {upper, ""}};
        });
        cased.setDrive(box.path("media/usb3/x"));
        QCOMPARE(cased.root(), host::namesCase() == Qt::CaseInsensitive ? upper : testing::rootOf(upper));
        QCOMPARE(changes, 3);
    }

    void realVolumesStartAtTheRoot()
    {
        const QList<host::Volume> volumes = host::mountedVolumes();
        QVERIFY(!volumes.isEmpty());
        // The root file system first here; on Windows the drives in the order of their letters.
        if (host::separator() == QLatin1String("/")) {
            QCOMPARE(volumes.first().root, QStringLiteral("/"));
        } else {
            for (qsizetype i = 1; i < volumes.size(); ++i)
                QVERIFY(volumes.at(i - 1).root < volumes.at(i).root);
        }
        const QString systemRoot = QDir::toNativeSeparators(QDir::rootPath());
        QVERIFY2(std::any_of(volumes.cbegin(), volumes.cend(), [&](const host::Volume &v) { return v.root == systemRoot; }),
                 qPrintable(systemRoot));
        // Windows lists a drive that is not ready too (the test runner maps one to nowhere).
        const QString notReady = qEnvironmentVariable("PALVANE_MISSING_DRIVE", QStringLiteral("none"));
        for (const host::Volume &volume : volumes) {
            if (volume.root.startsWith(notReady, Qt::CaseInsensitive))
                continue;
            QVERIFY2(QFileInfo(volume.root).isDir(), qPrintable(volume.root));
            QVERIFY2(!volume.root.startsWith("/proc") && !volume.root.startsWith("/sys"), qPrintable(volume.root));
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
        box.program.setTitle(QStringLiteral("Palvane"));
        QStringList steps;
        box.program.runEvent([&] {
            steps << "first";
            throw RuntimeError(host::err::PathNotFound, QStringLiteral("Cannot read \"/x\""));
            steps << "never";
        });
        box.program.runEvent([&] { steps << "next event"; });
        QCOMPARE(steps, (QStringList{"first", "next event"}));
        QCOMPARE(box.messages.shown.size(), 1);
        QCOMPARE(box.messages.shown[0].prompt, QStringLiteral("Cannot read \"/x\""));
        QCOMPARE(box.messages.shown[0].title, QStringLiteral("Palvane"));

        box.program.End();
        box.program.runEvent([&] { steps << "after the end"; });
        QCOMPARE(steps.size(), 2);
    }
};

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
