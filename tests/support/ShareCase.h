#pragma once

// One test case on a share: a sandbox (Sandbox.h) holding the tests' FUSE file system
// (StallFs.h) at fs/mnt, a deadline that fails the case rather than let a stalled call hang the
// suite, and the launcher run on it. Made before the case (in init(), or as its first local)
// and dropped after it; where FUSE cannot be mounted, whyNotMounted() says why and the case
// skips.
//
//     share.writeSettings("start", {...}); // the settings file in a folder of the share
//     share.enter("start");                // the launcher is started there
//     share.fs.setRule("stall open 1");    // a rule of stallfs_main.cpp
//     ui::frmMain &main = share.start();
//
// A launcher in a process of its own is started there as
// LauncherProcess(share.fs.mounted("start")).

#include "Deadline.h"
#include "Sandbox.h"
#include "StallFs.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace testing {

class ShareCase {
public:
    // Named after the test function and its data row running now, for the deadline's message.
    explicit ShareCase(int deadlineSeconds);
    ~ShareCase();
    ShareCase(const ShareCase &) = delete;
    ShareCase &operator=(const ShareCase &) = delete;

    QString whyNotMounted() const { return fs.whyNotMounted(); }

    // A file put on the share behind its back, its folders made as needed; `relative` with "/".
    void writeFile(const QString &relative, const QByteArray &bytes = QByteArray()) const;
    // `texts` as the settings file in `folder` of the share; its bytes.
    QByteArray writeSettings(const QString &folder, const QList<QByteArray> &texts) const;
    // Makes `folder` of the share the current directory, where the launcher started next reads
    // its settings file; the sandbox is current again when the case ends.
    void enter(const QString &folder) const;

    // Runs the launcher's start-up; the share's calls until then are taken first, so that
    // fs.takeCalls() afterwards gives the start-up's own.
    ui::frmMain &start(ui::Seams seams = {});
    // Shows the started main window; false where it is not exposed. The share's calls until
    // then are taken.
    bool show();
    ui::frmMain &main();

private:
    QByteArray m_name;
    // Declared first, so that it also bounds the unmount when the case ends.
    Deadline m_deadline;

public:
    Sandbox box;
    StallFs fs;
};

} // namespace testing
