#pragma once

#include "Event.h"
#include <host/os/Volumes.h>

#include <QComboBox>
#include <QHash>

#include <functional>

namespace host {

class Program;

// Where a drive list reads the volumes from: mountedVolumes, or a stand-in in tests.
using VolumeSource = std::function<QList<Volume>()>;

// The mounted volumes, read again each time the list drops down. Each drive keeps the
// directory last shown on it during the run (see rememberDirectory), and Drive reads that
// directory of the selected drive (its root until one was shown), so that pointing the
// directory list at Drive goes back where the user was on that drive. Setting Drive to a path
// selects the volume whose root is the longest prefix of that path. Change is raised only when
// the selected volume really changes, by the user or by code.
class DriveListBox : public QComboBox {
    Q_OBJECT

public:
    DriveListBox(Program &program, QWidget *parent, VolumeSource volumes);

    QString Drive() const;
    void setDrive(const QString &path);

    // The root of the selected volume.
    QString root() const;
    // Makes `directory` the current directory of the drive that holds it.
    void rememberDirectory(const QString &directory);

    void showPopup() override;

    Event Change;

private:
    int volumeFor(const QString &path) const;
    void readVolumes();

    Program &m_program;
    VolumeSource m_source;
    QList<Volume> m_volumes;
    int m_selected = -1;
    QHash<QString, QString> m_directories; // by root
};

} // namespace host
