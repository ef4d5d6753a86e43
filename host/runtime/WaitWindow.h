#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QProgressDialog;

namespace host {

class StorageProgress;

// What a wait is for, and what it allows: "Reading" or "Saving", the path, when the user may
// give it up, and whether the call keeps a count of the names it has read.
enum class GivingUp {
    Anytime, // a read; the session's end gives it up too
    // A save: only until it commits (StorageProgress::commit) to changing the file, which is
    // whole until then. The session's end is taken once it is done.
    BeforeItCommits,
    Never, // the session's end's own save
};

struct WaitTerms {
    QString doing;
    QString path;
    GivingUp givingUp = GivingUp::Anytime;
    bool countsNames = false;
};

// Makes ready now, once, what the wait's window would otherwise take from the disk or the
// system the first time it shows: the busy cursor (on X11, libXcursor reads it from the cursor
// themes in $HOME/.icons and XCURSOR_PATH), the list of Qt's accessibility plugins (the
// application's folder among them), and the threads that Qt's painting of its busy bar runs
// on. A wait shows its window because storage does not answer, and the home folder is often
// on that same storage: nothing of the window may read it then; and it may show when memory
// is short, when no thread can be started. Cheap, and made with the program, once its
// QApplication exists; nothing where there is no display.
void prepareWaitWindows();

// The small window of a wait that lasts: titled with the program's name, saying what is read
// or written (the path elided in the middle, set apart as a directional isolate), with a busy
// cursor, and with Cancel, Escape and its close box while giving the call up is sound. From the
// moment it is made, before it shows, no other window of the program closes: a close would run
// Exit inside the event that is waiting.
class WaitWindow : public QObject {
    Q_OBJECT

public:
    WaitWindow(const QString &title, const WaitTerms &terms, const StorageProgress &progress);
    ~WaitWindow() override;

    void show();
    bool isShown() const { return m_dialog != nullptr; }
    // Whether the user has asked to give the call up.
    bool cancelAsked() const;
    // Takes Cancel away once the call can no longer be given up (a save that committed).
    void refreshOffer();

Q_SIGNALS:
    // The user asked to give the call up.
    void userCancelled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showCount();

    QString m_title;
    const WaitTerms &m_terms;
    const StorageProgress &m_progress;
    std::unique_ptr<QProgressDialog> m_dialog;
    bool m_offered = false;
    qint64 m_shownCount = -1;
};

} // namespace host
