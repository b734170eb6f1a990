#pragma once
// Where the data lives: an SQLite file on this workstation, or a shared PostgreSQL database.

#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace zavek::backend {

// $ZAVEK_DATABASE when set, else the embedded file in the user's data directory.
QString defaultDatabaseLocation();
// location: an SQLite file path, or postgresql://user[:password]@host[:port]/dbname.
// Fails with one sentence saying what to fix.
QSqlDatabase openDatabase(const QString& location, const QString& connectionName);
void closeDatabase(const QString& connectionName);
bool isPostgres(const QSqlDatabase& db);
// Runs fn in one transaction: committed, or rolled back and the failure passed on.
// PostgreSQL runs it serialisable and retries a serialisation failure a few times.
// Returns the number of retries.
int runInTransaction(QSqlDatabase& db, const std::function<void()>& fn);

} // namespace zavek::backend
