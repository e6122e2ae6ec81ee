#include "data/store_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

namespace zarvo {

StoreException::StoreException(StoreFailure kind, const QString &message, int sqliteCode)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_sqliteCode(sqliteCode)
{
}

StoreException StoreException::fromSqlite(sqlite3 *connection, int result)
{
    // The connection's message belongs to its last failing call, which is this one; without a
    // connection (opening failed) only the code's own text is known.
    const char *text = connection ? sqlite3_errmsg(connection) : sqlite3_errstr(result);
    const int code = connection ? sqlite3_extended_errcode(connection) : result;
    // A failure reported without touching the connection (a bind) leaves an older code there.
    const int reported = (code & 0xff) == (result & 0xff) ? code : result;
    StoreException failure(kindOf(reported), QString::fromUtf8(text), reported);
    // A temporary database (no file name) lives in SQLite's temporary folder, often on another disk than the store.
    // With a file attached (a reload moving its rows into the store) either disk may be the full one: the store's
    // is named, as for any other write.
    if (failure.kind() == StoreFailure::Full && connection) {
        const char *file = sqlite3_db_filename(connection, "main");
        // Schema 0 is "main", 1 "temp", from 2 on the attached files.
        if ((!file || !*file) && !sqlite3_db_name(connection, 2))
            failure.m_fullFolder = temporaryFolder();
    }
    return failure;
}

QString StoreException::temporaryFolder()
{
    if (sqlite3_temp_directory)
        return QString::fromUtf8(sqlite3_temp_directory);
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(QDir::tempPath());
#else
    // SQLite's own search on Unix: the first of these that is a folder it may write in.
    QStringList candidates;
    for (const char *variable : {"SQLITE_TMPDIR", "TMPDIR"}) {
        if (const QByteArray value = qgetenv(variable); !value.isEmpty())
            candidates << QFile::decodeName(value);
    }
    candidates << QStringLiteral("/var/tmp") << QStringLiteral("/usr/tmp") << QStringLiteral("/tmp");
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isDir() && info.isWritable() && info.isExecutable())
            return candidate;
    }
    return QStringLiteral(".");
#endif
}

StoreException StoreException::fromSqlite(const SQLite::Exception &failure)
{
    const int code = failure.getExtendedErrorCode() > 0 ? failure.getExtendedErrorCode() : failure.getErrorCode();
    return StoreException(kindOf(code), QString::fromUtf8(failure.what()), code);
}

StoreFailure StoreException::kindOf(int sqliteCode)
{
    switch (sqliteCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return StoreFailure::Busy;
    case SQLITE_FULL:
        return StoreFailure::Full;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return StoreFailure::ReadOnly;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return StoreFailure::Damaged;
    case SQLITE_CONSTRAINT:
        return StoreFailure::Constraint;
    default:
        return StoreFailure::Other;
    }
}

QString StoreException::kindName(StoreFailure kind)
{
    switch (kind) {
    case StoreFailure::Busy:
        return QStringLiteral("busy");
    case StoreFailure::Full:
        return QStringLiteral("full");
    case StoreFailure::ReadOnly:
        return QStringLiteral("read_only");
    case StoreFailure::Damaged:
        return QStringLiteral("damaged");
    case StoreFailure::Constraint:
        return QStringLiteral("constraint");
    case StoreFailure::Other:
        break;
    }
    return QStringLiteral("other");
}

} // namespace zarvo
