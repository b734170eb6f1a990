#pragma once
// Database connections: an SQLite file (the default) or a shared PostgreSQL server.

#include "backend/sql.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace zavek::backend {

// $ZAVEK_DATABASE if set, else <GenericDataLocation>/zavek/zavek.sqlite.
QString defaultDatabaseLocation();

// location: an SQLite file path, or postgresql://user[:password]@host[:port]/dbname.
// Opens under connectionName, creating the SQLite file and its folder if needed.
// Throws Failure with one sentence saying what to fix.
QSqlDatabase openDatabase(const QString& location, const QString& connectionName);
void closeDatabase(const QString& connectionName);
bool isPostgres(const QSqlDatabase& db);

enum class Isolation {
    // PostgreSQL's serialisable isolation: safe for any body, at the price of conflicts.
    Serializable,
    // Read committed: for a body whose first statement locks the rows that order it with every
    // other writer of the same data (a save locks its officer), so that it waits instead of
    // colliding and each later statement sees what the previous holder committed.
    RowLocked,
};

inline constexpr int kMaxRetries = 5;

// Runs fn in one transaction; commits, or rolls back and rethrows. SQLite: BEGIN IMMEDIATE
// (one writer at a time). PostgreSQL: retried up to kMaxRetries times on a serialisation
// failure or deadlock, after a short random pause. Returns the number of retries.
int runInTransaction(const Sql& sql, const std::function<void()>& fn,
                     Isolation isolation = Isolation::Serializable);
int runInTransaction(QSqlDatabase& db, const std::function<void()>& fn);

} // namespace zavek::backend
