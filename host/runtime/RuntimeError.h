#pragma once

#include <QString>

#include <stdexcept>

namespace host {

// Error numbers of the run-time library; a message box or a trap may tell them apart.
namespace err {
constexpr int InvalidCall = 5;
constexpr int Overflow = 6;
constexpr int BadFileNumber = 52;
constexpr int FileNotFound = 53;
constexpr int DeviceIO = 57;
constexpr int BadRecordLength = 59;
constexpr int DiskFull = 61;
constexpr int TooManyFiles = 67;
constexpr int DeviceUnavailable = 68;
constexpr int PermissionDenied = 70;
constexpr int PathFileAccess = 75;
constexpr int PathNotFound = 76;
constexpr int InvalidPropertyValue = 380;
constexpr int InvalidPicture = 481;
} // namespace err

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
