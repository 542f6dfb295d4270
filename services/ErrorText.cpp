/*
 * Sets a serial error's reason beneath its message, parted by a blank line.
 */
#include "services/ErrorText.h"

QString ErrorText::fullMessage(const SerialError &error)
{
    const QString message = QString::fromUtf8(error.what());
    if (error.reason().isEmpty())
        return message;
    return message + QStringLiteral("\n\n") + error.reason();
}
