#pragma once

#include <host/os/ErrorNumbers.h>

#include <QString>

#include <stdexcept>

namespace host {

// The one error type of the platform layer. The description names what failed and on what
// (the file, the path, the program), because it is all the user will be shown.
class RuntimeError : public std::runtime_error {
public:
    RuntimeError(int number, const QString &description);

    int number() const { return m_number; }
    QString description() const { return m_description; }

private:
    int m_number;
    QString m_description;
};

} // namespace host
