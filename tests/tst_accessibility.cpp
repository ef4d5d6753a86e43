// What a screen reader is told about each control, read through Qt's accessibility interfaces
// of the real windows. tests/check-accessibility reads the same through AT-SPI from the real
// program.

#include "support/Sandbox.h"
#include "support/System.h"

#include <core/Launcher.h>
#include <host/controls/ComboBox.h>
#include <host/controls/DirListBox.h>
#include <host/controls/DriveListBox.h>
#include <host/controls/FileListBox.h>
#include <host/controls/PictureBox.h>
#include <host/controls/SimpleControls.h>
#include <host/os/Names.h>
#include <host/controls/StatusBar.h>
#include <ui/frmMain.h>
#include <ui/frmSettings.h>

#include <QAccessible>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>

#include <algorithm>

namespace {

QAccessibleInterface *accessible(QObject *object)
{
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(object);
    if (!interface)
        qFatal("no accessible interface for %s", object->metaObject()->className());
    return interface;
}

QString nameOf(QObject *object)
{
    return accessible(object)->text(QAccessible::Name);
}

QString descriptionOf(QObject *object)
{
    return accessible(object)->text(QAccessible::Description);
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyControlSaysWhatItHolds()
    {
        testing::Sandbox box;
        ui::Forms &forms = box.start();
        ui::frmMain &main = forms.mainForm();
        ui::frmSettings &settings = forms.settings();
        host::StatusPanel &romPath = main.StatusBar1->Panels(core::RomPathPanel);
        auto *datePanel = main.StatusBar1->findChildren<host::StatusPanel *>().value(1);
        QVERIFY(datePanel);
        const QList<std::tuple<QObject *, QString, QAccessible::Role>> controls = {
            {main.cmdRun2, "Run dboy", QAccessible::Button},
            {main.cmdExit, "Exit", QAccessible::Button},
            {main.Picture1, "Screenshot 1", QAccessible::Graphic},
            {main.Picture2, "Screenshot 2", QAccessible::Graphic},
            {main.drvDrive, "Drive", QAccessible::ComboBox},
            {main.dirDirectory, "Folders", QAccessible::List},
            {main.filFiles, "ROM files", QAccessible::List},
            {main.cboFileType, "File type", QAccessible::ComboBox},
            {main.StatusBar1, "Status bar", QAccessible::StatusBar},
            {main.menuBar(), "Menu bar", QAccessible::MenuBar},
            {&romPath, "ROM path", QAccessible::StaticText},
            {datePanel, "Date", QAccessible::StaticText},
            {settings.Label1, "Command Lines", QAccessible::StaticText},
            {settings.Label3, "Screen Shot Directory", QAccessible::StaticText},
            {settings.txtCommand, "Command Lines", QAccessible::EditableText},
            {settings.txtScreen, "Screen Shot Directory", QAccessible::EditableText},
            {settings.cmdClose, "Close and Save", QAccessible::Button},
        };
        for (const auto &[control, name, role] : controls) {
            const QByteArray what = control->metaObject()->className() + QByteArray(" ") + name.toUtf8();
            QVERIFY2(nameOf(control) == name, what + " is called " + nameOf(control).toUtf8());
            QVERIFY2(accessible(control)->role() == role, what);
        }
        // The combo boxes go by their names, and give what they show as their value.
        QCOMPARE(accessible(main.cboFileType)->text(QAccessible::Value), QStringLiteral("Gameboy games (*.gb)"));
        QCOMPARE(accessible(main.drvDrive)->text(QAccessible::Value), main.drvDrive->currentText());
        QCOMPARE(nameOf(main.cboFileType->lineEdit()), QStringLiteral("File type"));
        // The menu item is a child of the menu bar, named by its caption.
        QAccessibleInterface *menuBar = accessible(main.menuBar());
        QCOMPARE(menuBar->childCount(), 1);
        QCOMPARE(menuBar->child(0)->text(QAccessible::Name), QStringLiteral("Settings"));

        // Each box is labelled by its caption, and the caption says so from its side too.
        for (const auto &[label, text] : {std::pair{settings.Label1, settings.txtCommand},
                                          std::pair{settings.Label3, settings.txtScreen}}) {
            const auto labelledBy = accessible(text)->relations(QAccessible::Label);
            QCOMPARE(labelledBy.size(), 1);
            QCOMPARE(labelledBy.first().first->object(), label);
        }
        // No caption gains an access key by being a label: Alt+C reaches nothing.
        QVERIFY(!settings.Label1->text().contains(QLatin1Char('&')));
        QVERIFY(!settings.Label3->text().contains(QLatin1Char('&')));
    }

    void picturesAndStatusSayWhatTheyShow_data()
    {
        QTest::addColumn<QString>("stored");   // the ROM path in the settings file
        QTest::addColumn<bool>("firstShot");   // whether <name>1.bmp exists
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("status");
        QTest::newRow("no ROM chosen") << "" << false << "Empty: no ROM chosen"
                                       << "Empty: no ROM chosen" << "empty";
        // A name stands apart from the words around it (host::isolated).
        const auto name = [](const char *text) { return host::isolated(QString::fromUtf8(text)); };
        QTest::newRow("one screenshot") << "roms/tetris.gb" << true << "Shows " + name("tetris.gb")
                                        << "Empty: no screenshot of " + name("tetris.gb") << "roms/tetris.gb";
        QTest::newRow("name written as markup")
            << "roms/<b>x.gb" << true << "Shows " + name("<b>x.gb")
            << "Empty: no screenshot of " + name("<b>x.gb") << "roms/<b>x.gb";
        QTest::newRow("name with a right-to-left override")
            << "roms/\u202Ex.gb" << true << "Shows " + name("\u202Ex.gb")
            << "Empty: no screenshot of " + name("\u202Ex.gb") << "roms/\u202Ex.gb";
    }
    void picturesAndStatusSayWhatTheyShow()
    {
        QFETCH(QString, stored);
        QFETCH(bool, firstShot);
        if (stored.contains(QLatin1Char('<')) && !testing::namesMayHoldMarkup())
            QSKIP("no file name holds angle brackets here");
        testing::Sandbox box;
        box.makeDir("roms");
        box.makeDir("shots");
        const QString rom = stored.isEmpty() ? QString() : box.path(stored);
        if (firstShot)
            testing::writeBitmap(box.path("shots/" + stored.mid(5) + "1.bmp"), {4, 4}, Qt::green);
        // The name's own bytes, written out where names are UTF-8 bytes; a code page cannot
        // hold a direction control.
        const QString name = stored.mid(5);
        const bool ascii = std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; });
        if (!ascii && testing::ansiCodePage() != 0)
            QSKIP("the settings file's code page holds no direction control");
        const QByteArray romBytes = rom.isEmpty() ? QByteArray() : testing::stored(box.path("roms/")) + name.toUtf8();
        box.writeFile(core::SettingsFileName, testing::settingsFile({romBytes, "",
                                                            testing::stored(box.path("shots")), ""}));
        ui::frmMain &main = box.start().mainForm();
        QTEST(descriptionOf(main.Picture1), "first");
        QTEST(descriptionOf(main.Picture2), "second");
        QFETCH(QString, status);
        const QString statusText = status == "empty" ? status : box.path(status);
        QCOMPARE(descriptionOf(&main.StatusBar1->Panels(core::RomPathPanel)), statusText);
        const QString inBar = status == "empty" ? status : host::isolated(statusText);
        QVERIFY2(descriptionOf(main.StatusBar1).startsWith("ROM path: " + inBar + "; Date: "),
                 qPrintable(descriptionOf(main.StatusBar1)));
    }

    void descriptionsFollowTheChoice()
    {
        testing::Sandbox box;
        box.writeFile("a.gb", "rom");
        box.writeFile("b.gb", "rom");
        box.writeFile("a.gb1.bmp", "not a picture");
        testing::writeBitmap(box.path("b.gb1.bmp"), {4, 4}, Qt::green);
        box.writeFile(core::SettingsFileName, testing::settingsFile({"", "", testing::stored(box.path()), ""}));
        ui::frmMain &main = box.start().mainForm();
        main.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        host::StatusPanel &romPath = main.StatusBar1->Panels(core::RomPathPanel);

        // What changes with the choice; tests/check-accessibility hears it announced.
        testing::clickFile(*main.filFiles, QStringLiteral("a.gb"));
        QCOMPARE(descriptionOf(&romPath), box.path("a.gb"));
        QVERIFY2(descriptionOf(main.StatusBar1).startsWith("ROM path: " + host::isolated(box.path("a.gb")) + "; Date: "),
                 qPrintable(descriptionOf(main.StatusBar1)));
        // An unreadable screenshot says so as plainly as a missing one.
        QCOMPARE(descriptionOf(main.Picture1), "Empty: no screenshot of " + host::isolated("a.gb"));
        testing::clickFile(*main.filFiles, QStringLiteral("b.gb"));
        QCOMPARE(descriptionOf(&romPath), box.path("b.gb"));
        QCOMPARE(descriptionOf(main.Picture1), "Shows " + host::isolated("b.gb"));
        QCOMPARE(descriptionOf(main.Picture2), "Empty: no screenshot of " + host::isolated("b.gb"));
    }

    // A screen reader selects a file through the list's table or a row's Toggle action, which
    // no gesture of the list makes: once its request is answered, that is a choice as a click
    // is. The chosen file is never unselected, and nothing is chosen while another event runs.
    // (tests/check-accessibility does the same through AT-SPI.)
    void screenReadersSelectionChooses_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("row");          // of a.gb, b.gb, c.gb; b.gb is chosen
        QTest::addColumn<QStringList>("clicks");
        QTest::newRow("the table selects another") << "select" << 2 << QStringList{"c.gb"};
        QTest::newRow("Toggle on another") << "toggle" << 0 << QStringList{"a.gb"};
        QTest::newRow("the table selects the chosen one") << "select" << 1 << QStringList();
        QTest::newRow("Toggle on the chosen one") << "toggle" << 1 << QStringList();
        QTest::newRow("another, during an event") << "select during an event" << 2 << QStringList();
    }
    void screenReadersSelectionChooses()
    {
        QFETCH(QString, how);
        QFETCH(int, row);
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
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        testing::clickFile(*list, QStringLiteral("b.gb"));
        QStringList clicked;
        list->Click.handle([&] { clicked << list->FileName(); });

        QAccessibleInterface *table = accessible(list);
        QVERIFY(table->tableInterface());
        const auto request = [&] {
            if (how == "toggle") {
                QAccessibleInterface *cell = table->child(row);
                QVERIFY(cell && cell->actionInterface());
                QCOMPARE(cell->text(QAccessible::Name), list->List(row));
                QVERIFY(cell->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
                cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            } else {
                QVERIFY(table->tableInterface()->selectRow(row));
            }
        };
        if (how.endsWith("during an event")) {
            box.program.runEvent([&] {
                request();
                QCoreApplication::processEvents(); // as a wait lets the windows paint
            });
        } else {
            request();
            QVERIFY(clicked.isEmpty()); // the request is answered first
        }
        QCoreApplication::processEvents();
        QCOMPARE(clicked, clicks);
        QCOMPARE(list->FileName(), clicks.isEmpty() ? QStringLiteral("b.gb") : clicks.last());
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
