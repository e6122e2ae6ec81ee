#pragma once

#include <QString>
#include <QStringList>

#include <map>

namespace zarvo::test {

// Store files as older versions of the program left them.
class StoreHistory {
public:
    // The tables each schema version added.
    static QStringList tablesAddedIn(int version);
    // Every table a file of that version holds.
    static QStringList tablesAt(int version);
    // Columns that later versions added to existing tables, with the version that added them.
    static const std::map<QString, int> &addedColumns();

    // Writes a file of the given version (1 to 6, as programs from before the indexes wrote them)
    // whose every table holds `rowsPerTable` rows, with values made by sampleText/sampleInteger... so they
    // can be checked after an upgrade.
    static void write(const QString &path, int version, int rowsPerTable = 2);
    // The value written into a column of a fixture row, as SQLite returns it in text form.
    static QString sampleText(const QString &column, int row);
    static qint64 sampleInteger(int row) { return row + 1; }
    static double sampleReal(int row) { return row + 0.25; }
};

} // namespace zarvo::test
