#pragma once

// A FUSE file system in a process of its own that shows a directory of the test's, and whose
// calls stall or fail when the test says so (see stallfs_main.cpp); every call is logged, so that
// a test can count what one action of the launcher asks of the file system. It is unmounted
// when the object goes, whatever became of the test, and it ends by itself when the test
// process does.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testing {

class StallFs {
public:
    // Mounts a view of `scratch`/backing at `scratch`/mnt.
    explicit StallFs(const QString &scratch);
    ~StallFs();
    StallFs(const StallFs &) = delete;
    StallFs &operator=(const StallFs &) = delete;

    // Empty once mounted; otherwise why a test must be skipped.
    QString whyNotMounted() const { return m_whyNot; }

    QString backing(const QString &relative = QString()) const;
    QString mounted(const QString &relative = QString()) const;

    // "stall OP FROM", "fail OP FROM", "delay OP MS" or nothing (see stallfs_main.cpp).
    void setRule(const QByteArray &rule);

    // The calls made since the last time this was asked, each "OP PATH".
    QStringList takeCalls();
    // How many of `calls` are of `op`.
    static int count(const QStringList &calls, const QString &op);

private:
    void unmount();

    QString m_scratch;
    QString m_whyNot;
    QProcess m_process;
    qint64 m_logRead = 0;
};

} // namespace testing
