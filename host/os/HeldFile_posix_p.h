#pragma once

// What the POSIX files of the save share: the held file, and how a step of a save fails.

#include "ErrorNumbers.h"
#include "Posix_p.h"
#include "Result.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>

namespace host::sys {

struct HeldFile {
    int fd = -1;       // the file as it is now
    int dirFd = -1;    // the folder it is replaced in, which holds the writer lock
    QByteArray name;   // its name in that folder, links resolved
    int newFd = -1;    // the new file while a save writes it
    QByteArray newName;
};

inline Failure saveFailure(int error)
{
    return {err::DeviceIO, posix::systemReason(error)};
}

inline Result<> doneOrSaveFailure(bool done)
{
    return done ? Result<>() : saveFailure(errno);
}

// Past a file-size limit the system ends the process with a signal unless it is ignored;
// ignored, the write fails like any other. Only while a save writes: programs started later
// inherit what is set then.
class SizeLimitFails {
public:
    SizeLimitFails()
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &m_previous);
    }
    ~SizeLimitFails()
    {
        const int error = errno;
        ::sigaction(SIGXFSZ, &m_previous, nullptr);
        errno = error;
    }
    SizeLimitFails(const SizeLimitFails &) = delete;
    SizeLimitFails &operator=(const SizeLimitFails &) = delete;

private:
    struct sigaction m_previous = {};
};

} // namespace host::sys
