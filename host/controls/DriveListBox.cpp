#include "DriveListBox.h"

#include <host/runtime/Program.h>
#include <host/runtime/RuntimeError.h>

#include <QDir>

namespace host {

namespace {

VolumeSource &currentSource()
{
    static VolumeSource source = &mountedVolumes;
    return source;
}

} // namespace

ScopedVolumeSource::ScopedVolumeSource(VolumeSource source) : m_previous(currentSource())
{
    currentSource() = std::move(source);
}

ScopedVolumeSource::~ScopedVolumeSource()
{
    currentSource() = std::move(m_previous);
}

DriveListBox::DriveListBox(QWidget *parent) : QComboBox(parent), m_volumes(currentSource()())
{
    for (const Volume &volume : m_volumes)
        addItem(volumeText(volume));
    // The list starts on the drive of the process's current directory.
    m_selected = volumeFor(QDir::toNativeSeparators(QDir::currentPath()));
    setCurrentIndex(m_selected);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index == m_selected)
            return;
        m_selected = index;
        RunEvent([this] { Change.raise(); });
    });
}

QString DriveListBox::Drive() const
{
    return m_selected >= 0 ? m_volumes.at(m_selected).root : QString();
}

int DriveListBox::volumeFor(const QString &path) const
{
    int best = -1;
    for (int i = 0; i < m_volumes.size(); ++i) {
        const QString &root = m_volumes.at(i).root;
        const bool within = path == root
            || path.startsWith(root.endsWith(Separator()) ? root : root + Separator());
        if (within && (best < 0 || root.size() > m_volumes.at(best).root.size()))
            best = i;
    }
    return best;
}

void DriveListBox::setDrive(const QString &path)
{
    const int index = volumeFor(path);
    if (index < 0)
        throw RuntimeError(err::DeviceUnavailable,
                           QStringLiteral("Device unavailable: no drive holds \"%1\"").arg(path));
    if (index == m_selected)
        return;
    m_selected = index;
    setCurrentIndex(index);
    Change.raise();
}

} // namespace host
