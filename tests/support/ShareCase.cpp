/*
 * Sets up one test case on the FUSE share. The constructor arms the deadline under the test's
 * name. Files are written into the share's backing store. start and show discard the share's
 * recorded calls, so what is recorded afterwards comes from the launcher alone.
 */
#include "ShareCase.h"

#include <ui/frmMain.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace testing {

namespace {

QByteArray caseName()
{
    // Outside a running test function the name falls back to a fixed label; a data row adds its
    // tag in parentheses, as in name(row).
    QByteArray name = QTest::currentTestFunction() ? QTest::currentTestFunction() : "a case on the share";
    if (QTest::currentDataTag())
        name += QByteArray("(") + QTest::currentDataTag() + ')';
    return name;
}

} // namespace

ShareCase::ShareCase(int deadlineSeconds)
    : m_name(caseName()), m_deadline(deadlineSeconds, m_name.constData()), fs(box.path(QStringLiteral("fs")))
{
}

ShareCase::~ShareCase()
{
    // Out of the share before it is unmounted.
    QDir::setCurrent(box.path());
}

void ShareCase::writeFile(const QString &relative, const QByteArray &bytes) const
{
    // Written to fs.backing, the path behind the mount, with missing folders made first.
    const QString path = fs.backing(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray ShareCase::writeSettings(const QString &folder, const QList<QByteArray> &texts) const
{
    const QByteArray bytes = settingsFile(texts);
    writeFile(folder + QLatin1Char('/') + core::SettingsFileName, bytes);
    return bytes;
}

void ShareCase::enter(const QString &folder) const
{
    if (!QDir::setCurrent(fs.mounted(folder)))
        qFatal("cannot enter %s", qPrintable(fs.mounted(folder)));
}

ui::frmMain &ShareCase::start(ui::Seams seams)
{
    // Calls made while the test set up the share are discarded here.
    fs.takeCalls();
    return box.start(std::move(seams)).mainForm();
}

bool ShareCase::show()
{
    main().Show();
    const bool exposed = QTest::qWaitForWindowExposed(&main());
    fs.takeCalls();
    return exposed;
}

ui::frmMain &ShareCase::main()
{
    return box.forms().mainForm();
}

} // namespace testing
