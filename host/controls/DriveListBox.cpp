#include "DriveListBox.h"
#include <host/runtime/Text.h>

#include <host/os/Names.h>
#include <host/os/Files.h>
#include <host/os/Directories.h>
#include <host/os/Volumes.h>
#include <host/runtime/StorageWait.h>
#include <host/runtime/Program.h>
#include <host/runtime/RuntimeError.h>

namespace host {

DriveListBox::DriveListBox(Program &program, QWidget *parent, VolumeSource volumes)
    : QComboBox(parent), m_program(program), m_source(std::move(volumes))
{
    readVolumes();
    // The list starts on the drive of the process's current directory, which is that drive's
    // current directory.
    if (const Result<QString> current = currentDirectory()) {
        rememberDirectory(*current);
        m_selected = volumeFor(*current);
    }
    setCurrentIndex(m_selected);
    connect(this, &QComboBox::activated, this, [this, run = &program](int index) {
        if (index == m_selected)
            return;
        m_selected = index;
        run->runEvent([this] { Change.raise(); });
    });
}

void DriveListBox::readVolumes()
{
    const QString selected = root();
    QList<Volume> volumes = m_source();
    // The selected drive stays listed while it is selected, even once it is gone: the
    // directory list still shows a place on it.
    if (m_selected >= 0
        && std::none_of(volumes.cbegin(), volumes.cend(), [&](const Volume &v) { return v.root == selected; }))
        volumes.append(m_volumes.at(m_selected));
    m_volumes = std::move(volumes);
    m_selected = -1;
    QStringList items;
    for (qsizetype i = 0; i < m_volumes.size(); ++i) {
        const Volume &volume = m_volumes.at(i);
        items.append(volumeText(volume));
        if (!selected.isNull() && volume.root == selected)
            m_selected = int(i);
    }
    clear();
    addItems(items);
    setCurrentIndex(m_selected);
}

void DriveListBox::showPopup()
{
    readVolumes();
    QComboBox::showPopup();
}

QString DriveListBox::root() const
{
    return m_selected >= 0 ? m_volumes.at(m_selected).root : QString();
}

QString DriveListBox::Drive() const
{
    const QString selected = root();
    const QString directory = m_directories.value(selected, selected);
    if (directory == selected)
        return directory;
    // A directory removed since it was shown leaves its drive's root to go back to. The
    // platform looks, as a name may hold bytes that no text conversion would keep; a look given
    // up is a drive that cannot be read.
    const std::optional<Result<>> there = waitForStorage<Result<>>(
        m_program.waits(), {.doing = QStringLiteral("Reading"), .path = directory},
        [directory](StorageProgress &) { return checkDirectory(directory); });
    if (!there)
        throw RuntimeError(err::DeviceUnavailable,
                           QStringLiteral("Cannot read the drive of \"%1\": the read was cancelled").arg(isolated(directory)));
    return there->ok() ? directory : selected;
}

void DriveListBox::rememberDirectory(const QString &directory)
{
    const int index = volumeFor(directory);
    if (index >= 0)
        m_directories.insert(m_volumes.at(index).root, directory);
}

int DriveListBox::volumeFor(const QString &path) const
{
    int best = -1;
    for (int i = 0; i < m_volumes.size(); ++i) {
        const QString &root = m_volumes.at(i).root;
        const bool within = path.compare(root, namesCase()) == 0
            || path.startsWith(root.endsWith(separator()) ? root : root + separator(), namesCase());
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
                           QStringLiteral("Device unavailable: no drive holds \"%1\"").arg(isolated(path)));
    if (index == m_selected)
        return;
    m_selected = index;
    setCurrentIndex(index);
    Change.raise();
}

} // namespace host
