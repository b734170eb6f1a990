#pragma once
// Database connections: an SQLite file (the default) or a shared PostgreSQL server.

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

// Runs fn in one transaction; commits, or rolls back and rethrows. SQLite: BEGIN IMMEDIATE.
// PostgreSQL: SERIALIZABLE, retried up to 5 times on serialisation failure or deadlock.
// Returns the number of retries.
int runInTransaction(QSqlDatabase& db, const std::function<void()>& fn);

} // namespace zavek::backend
