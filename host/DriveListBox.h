#pragma once

#include "Event.h"
#include "Platform.h"

#include <QComboBox>

#include <functional>

namespace host {

using VolumeSource = std::function<QList<Volume>()>;

// The mounted volumes. Drive reads the selected volume's root; setting it to a path selects the
// volume whose root is the longest prefix of that path. Change is raised only when the selected
// volume really changes, by the user or by code.
class DriveListBox : public QComboBox {
public:
    explicit DriveListBox(QWidget *parent);

    // Tests hand in volumes that fail; the selection follows the current drive's root.
    void setVolumeSource(VolumeSource source);

    QString Drive() const;
    void setDrive(const QString &path);

    Event Change;

private:
    void reload();
    int volumeFor(const QString &path) const;

    VolumeSource m_source;
    QList<Volume> m_volumes;
    int m_selected = -1;
};

} // namespace host
