#include "backend/database.h"

#include "backend/sql.h"
#include "common/failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QStandardPaths>
#include <QUrl>

#include <chrono>
#include <random>
#include <thread>

namespace zavek::backend {

namespace {

bool isPostgresLocation(const QString& location) {
    return location.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           location.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

// The database cannot be opened; the sentence says what the user can do about it.
[[noreturn]] void cannotOpen(const QString& sentence) {
    fail(codes::kNotConnected, sentence, FailureKind::Refusal);
}

QSqlDatabase openPostgres(const QString& location, const QString& connectionName) {
    const QUrl url(location, QUrl::StrictMode);
    const QString dbName = url.path().mid(1);
    if (!url.isValid() || url.host().isEmpty() || url.userName().isEmpty() || dbName.isEmpty() ||
        dbName.contains(QLatin1Char('/')))
        cannotOpen(
            QCoreApplication::translate("zavek::backend::Database",
                                        "The database address \"%1\" is malformed; write it as "
                                        "postgresql://user[:password]@host[:port]/dbname.")
                .arg(url.toDisplayString(QUrl::RemovePassword)));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        cannotOpen(QCoreApplication::translate(
            "zavek::backend::Database", "The PostgreSQL driver for Qt is not installed; install "
                                        "libqt6sql6-psql or use an SQLite file instead."));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(url.host());
    db.setPort(url.port(5432));
    db.setUserName(url.userName());
    db.setPassword(url.password());
    db.setDatabaseName(dbName);
    // Backslashes in literals stay plain characters whatever the server's default. It must be
    // set as the session starts: the driver reads the setting once, when it connects, and
    // escapes every bound value to match, so a later SET would make it double backslashes.
    db.setConnectOptions(
        QStringLiteral("connect_timeout=10;options=--standard_conforming_strings=on"));
    if (db.open()) {
        QString setting;
        attempt([&] {
            setting =
                scalar(db, QStringLiteral("SELECT current_setting('standard_conforming_strings')"))
                    .toString();
        });
        if (setting != QLatin1String("on")) {
            db.close();
            cannotOpen(QCoreApplication::translate(
                           "zavek::backend::Database",
                           "The PostgreSQL server at %1:%2 keeps standard_conforming_strings "
                           "off; use PostgreSQL 9.1 or newer, or allow the setting.")
                           .arg(url.host(), QString::number(url.port(5432))));
        }
        return db;
    }
    const QString error = db.lastError().text();
    const QString where = QStringLiteral("%1:%2").arg(url.host()).arg(url.port(5432));
    if (error.contains(QLatin1String("password"), Qt::CaseInsensitive) ||
        error.contains(QLatin1String("authentication"), Qt::CaseInsensitive))
        cannotOpen(QCoreApplication::translate(
                       "zavek::backend::Database",
                       "The PostgreSQL server at %1 refused user \"%2\"; check the user "
                       "name and password in the database address.")
                       .arg(where, url.userName()));
    if (error.contains(QLatin1String("does not exist"), Qt::CaseInsensitive))
        cannotOpen(QCoreApplication::translate(
                       "zavek::backend::Database",
                       "The PostgreSQL server at %1 has no database \"%2\" for user "
                       "\"%3\"; create it or correct the database address.")
                       .arg(where, dbName, url.userName()));
    cannotOpen(QCoreApplication::translate(
                   "zavek::backend::Database",
                   "The PostgreSQL server at %1 cannot be reached (%2); check that it "
                   "runs and that host and port are right.")
                   .arg(where, error.simplified()));
}

QSqlDatabase openSqlite(const QString& location, const QString& connectionName) {
    const QFileInfo file(location);
    if (location.trimmed().isEmpty() || file.isDir())
        cannotOpen(QCoreApplication::translate(
                       "zavek::backend::Database",
                       "The database location \"%1\" is not a file; set ZAVEK_DATABASE "
                       "to a file path.")
                       .arg(location));
    if (!QDir().mkpath(file.absolutePath()))
        cannotOpen(QCoreApplication::translate(
                       "zavek::backend::Database",
                       "Cannot create the folder %1 for the database; choose a location "
                       "you may write to (ZAVEK_DATABASE).")
                       .arg(file.absolutePath()));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(file.absoluteFilePath());
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        cannotOpen(
            QCoreApplication::translate("zavek::backend::Database",
                                        "Cannot create or open the database file %1 (%2); choose a "
                                        "location you may write to (ZAVEK_DATABASE).")
                .arg(file.absoluteFilePath(), db.lastError().text().simplified()));
    try {
        // The journal mode is the first write: it shows at once whether the file is usable.
        execute(db, QStringLiteral("PRAGMA journal_mode=WAL"));
        execute(db, QStringLiteral("PRAGMA busy_timeout=5000"));
        execute(db, QStringLiteral("PRAGMA foreign_keys=ON"));
    } catch (const Failure& failure) {
        db.close();
        cannotOpen(QCoreApplication::translate(
                       "zavek::backend::Database",
                       "Cannot use the database file %1 (%2); choose a location you may "
                       "write to (ZAVEK_DATABASE).")
                       .arg(file.absoluteFilePath(), failure.description()));
    }
    return db;
}

} // namespace

QString defaultDatabaseLocation() {
    const QString fromEnvironment = qEnvironmentVariable("ZAVEK_DATABASE");
    if (!fromEnvironment.trimmed().isEmpty())
        return fromEnvironment;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/zavek/zavek.sqlite");
}

QSqlDatabase openDatabase(const QString& location, const QString& connectionName) {
    if (isPostgresLocation(location))
        return openPostgres(location, connectionName);
    return openSqlite(location, connectionName);
}

void closeDatabase(const QString& connectionName) {
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

bool isPostgres(const QSqlDatabase& db) {
    return db.driverName() == QLatin1String("QPSQL");
}

int runInTransaction(QSqlDatabase& db, const std::function<void()>& fn) {
    return runInTransaction(Sql(db), fn, Isolation::Serializable);
}

int runInTransaction(const Sql& sql, const std::function<void()>& fn, Isolation isolation) {
    const bool postgres = isPostgres(sql.db());
    QString begin = QStringLiteral("BEGIN IMMEDIATE");
    if (postgres)
        begin = isolation == Isolation::Serializable
                    ? QStringLiteral("BEGIN ISOLATION LEVEL SERIALIZABLE")
                    : QStringLiteral("BEGIN ISOLATION LEVEL READ COMMITTED");
    thread_local std::minstd_rand jitter(std::random_device{}());
    for (int retries = 0;; ++retries) {
        try {
            sql.execute(begin);
            fn();
            sql.execute(QStringLiteral("COMMIT"));
            return retries;
        } catch (const SqlFailure& failure) {
            QSqlQuery(sql.db()).exec(QStringLiteral("ROLLBACK"));
            if (!postgres || retries >= kMaxRetries || !failure.isConflict())
                throw;
        } catch (...) {
            QSqlQuery(sql.db()).exec(QStringLiteral("ROLLBACK"));
            throw;
        }
        // Transactions that collided would collide again if they started again together.
        const int ceilingMs = 2 << retries;
        std::this_thread::sleep_for(std::chrono::microseconds(
            std::uniform_int_distribution<int>(250, ceilingMs * 1000)(jitter)));
    }
}

} // namespace zavek::backend
