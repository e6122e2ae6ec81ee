#pragma once

#include <QString>

#include <stdexcept>

struct sqlite3;

namespace SQLite {
class Exception;
} // namespace SQLite

namespace zarvo {

// What went wrong in the store, coarse enough for a screen to say it in a sentence.
enum class StoreFailure {
    Busy,       // another program holds the file
    Full,       // the disk (or the file's size limit) is full
    ReadOnly,   // the file or its folder cannot be written
    Damaged,    // the file is not a store or its contents are broken
    Constraint, // a write that breaks a key, uniqueness, NOT NULL or CHECK rule
    Other,
};

// Every failure of the local store: its kind and SQLite's own message (or ours, when the store itself
// refused). `what()` is the message.
class StoreException : public std::runtime_error {
public:
    StoreException(StoreFailure kind, const QString &message, int sqliteCode = 0);

    // The failure SQLite reported on `connection` for the result code `result`.
    static StoreException fromSqlite(sqlite3 *connection, int result);
    static StoreException fromSqlite(const SQLite::Exception &failure);
    static StoreFailure kindOf(int sqliteCode);
    // "busy", "full", "read_only", "damaged", "constraint" or "other".
    static QString kindName(StoreFailure kind);

    // The folder whose disk is full when it is not the store's: SQLite's temporary folder, for a full temporary
    // database (a reload prepares its rows in one). Empty otherwise.
    const QString &fullFolder() const { return m_fullFolder; }
    // The folder where SQLite makes its temporary files: the one the program set, else the system's.
    static QString temporaryFolder();

    StoreFailure kind() const { return m_kind; }
    // SQLite's extended result code; 0 when the store refused by itself.
    int sqliteCode() const { return m_sqliteCode; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    StoreFailure m_kind;
    int m_sqliteCode;
    QString m_fullFolder;
};

} // namespace zarvo
