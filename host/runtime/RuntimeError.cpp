/*
 * Builds the error and also hands its description to std::runtime_error as the message.
 */
#include "RuntimeError.h"

namespace host {

RuntimeError::RuntimeError(int number, const QString &description)
    : std::runtime_error(description.toStdString()), m_number(number), m_description(description)
{
}

} // namespace host
