#include "Platform.h"

// What every system's platform file shares: how names are shown, and the tests' disk faults.

namespace host {

QString shownName(const QString &name)
{
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        if (c.isHighSurrogate() && i + 1 < shown.size() && shown.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

namespace {

struct DiskFault {
    bool active = false;
    int nth = 0;
    int error = 0;
    int made = 0;
};

DiskFault &diskFault()
{
    static DiskFault fault;
    return fault;
}

} // namespace

ScopedDiskFault::ScopedDiskFault(int nth, int error)
{
    diskFault() = {true, nth, error, 0};
}

ScopedDiskFault::~ScopedDiskFault()
{
    diskFault() = {};
}

int ScopedDiskFault::changesMade() const
{
    return diskFault().made;
}

int ScopedDiskFault::failureOfNextChange()
{
    DiskFault &fault = diskFault();
    return fault.active && ++fault.made == fault.nth ? fault.error : 0;
}

} // namespace host
