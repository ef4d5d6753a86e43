#pragma once

#include "Event.h"
#include <host/os/Platform.h>

#include <QComboBox>

#include <functional>

namespace host {

using VolumeSource = std::function<QList<Volume>()>;

// Makes every drive list created while this object lives read its volumes from `source`, so
// that a test can bring in a drive that fails.
class ScopedVolumeSource {
public:
    explicit ScopedVolumeSource(VolumeSource source);
    ~ScopedVolumeSource();
    ScopedVolumeSource(const ScopedVolumeSource &) = delete;
    ScopedVolumeSource &operator=(const ScopedVolumeSource &) = delete;

private:
    VolumeSource m_previous;
};

// The mounted volumes. Drive reads the selected volume's root; setting it to a path selects the
// volume whose root is the longest prefix of that path. Change is raised only when the selected
// volume really changes, by the user or by code.
class DriveListBox : public QComboBox {
public:
    explicit DriveListBox(QWidget *parent);

    QString Drive() const;
    void setDrive(const QString &path);

    Event Change;

private:
    int volumeFor(const QString &path) const;

    QList<Volume> m_volumes;
    int m_selected = -1;
};

} // namespace host
