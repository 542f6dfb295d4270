#pragma once
// One entry of the port list: the port name left-justified in a field of at
// least five characters, one blank, and the description of the device that
// carries the port. Pure text functions; the list itself comes from
// PortList.h.
//
// Example: port COM3 of "Serial Adapter (COM3)" gives "COM3  Serial Adapter",
// port ttyUSB0 of "FT232R USB UART" gives "ttyUSB0 FT232R USB UART".

#include <QString>

// The 1-based position at which the last occurrence of part begins in text,
// or 0 when part does not occur (also when part is empty). Positions count
// UTF-16 code units, the units in which descriptions are cut.
int LastPos(const QString &part, const QString &text);

// The description cut before its last "(COM" together with the character in
// front of it; whole when it holds no "(COM"; empty when "(COM" stands at its
// first or second character.
QString cutDescription(const QString &description);

// portName formatted as "%-5s" (blanks appended up to five characters, a
// longer name whole), one blank, then cutDescription(description).
QString portEntry(const QString &portName, const QString &description);

// The port name of an entry: everything before its first blank (the whole
// entry when it has none). Names longer than five characters stay whole.
QString portNameOfEntry(const QString &entry);
