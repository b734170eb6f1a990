// What the PostgreSQL set-up must do as the embedded one does: upgrade, read the catalogue,
// and refuse a location it cannot use in one sentence that says what to do.

#include "backend/audit.h"
#include "backend/database.h"
#include "backend/schema.h"
#include "common/failure.h"
#include "common/record_table.h"
#include "common/session_info.h"
#include "tests/postgres/test_database.h"

#include <QSqlQuery>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace zavek::testing {
namespace {

class OnBothDatabases : public ::testing::TestWithParam<Engine> {
protected:
    TestDatabase database{GetParam()};
    void TearDown() override { SessionInfo::Instance().clear(); }
};

// A database made by the first release: its audit rows stay, its plain-text sessions end, and
// the widened audit log takes the new actions and refuses unknown ones.
TEST_P(OnBothDatabases, AVersionOneDatabaseUpgradesAndKeepsItsAuditRows) {
    ZAVEK_REQUIRE_DATABASE(database);
    Connection c(database.location());
    ASSERT_EQ(backend::migrate(c.db(), 1), 1);
    QSqlQuery q(c.db());
    for (const char* sql :
         {"INSERT INTO ADMINISTRATOR VALUES ('admin', 'Admin', 'NW', 'h')",
          "INSERT INTO ADMIN_SESSION VALUES ('plain-token', 'admin', 'NW', 'a', 'b')",
          "INSERT INTO AUDIT_LOG (AUDIT_TIME, ADMIN_ID, INSP_ID, GRP_CD, ACTION, MESSAGE_ID) "
          "VALUES ('2026-01-02T03:04:05.000Z', 'admin', 'NW1', 'CFR', 'ADD', 'm-1')"})
        ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << sql;
    EXPECT_EQ(backend::migrate(c.db()), backend::kSchemaVersion - 1);
    EXPECT_EQ(backend::schemaVersion(c.db()), backend::kSchemaVersion);

    ASSERT_TRUE(q.exec(u"SELECT AUDIT_ID, ADMIN_ID, ACTION, MESSAGE_ID, DETAIL FROM "
                       "AUDIT_LOG"_s) &&
                q.next());
    EXPECT_EQ(q.value(1).toString() + q.value(2).toString() + q.value(3).toString(),
              u"adminADDm-1"_s);
    EXPECT_TRUE(q.value(4).isNull());
    const int firstId = q.value(0).toInt();
    EXPECT_FALSE(q.next());
    EXPECT_EQ(scalarOf(c.db(), u"SELECT COUNT(*) FROM ADMIN_SESSION"_s), 0);
    for (const QString& action : backend::auditActionTexts()) {
        q.prepare(u"INSERT INTO AUDIT_LOG (AUDIT_TIME, ADMIN_ID, ACTION) "
                  "VALUES ('t', 'admin', ?)"_s);
        q.addBindValue(action);
        EXPECT_TRUE(q.exec()) << action.toStdString();
    }
    EXPECT_FALSE(q.exec(u"INSERT INTO AUDIT_LOG (AUDIT_TIME, ADMIN_ID, ACTION) "
                        "VALUES ('t', 'admin', 'DROP')"_s));
    EXPECT_GT(scalarOf(c.db(), u"SELECT MIN(AUDIT_ID) FROM AUDIT_LOG WHERE ACTION "
                               "<> 'ADD'"_s),
              firstId);
}

// The catalogue query exactly as the screen sends it, two blanks included; PostgreSQL folds
// the field names to lower case, and they are still found by their upper-case names.
TEST_P(OnBothDatabases, TheCatalogueQueryGivesTheSameRowsInTheSameOrder) {
    ZAVEK_REQUIRE_DATABASE(database);
    auto load = [](const QString& location) {
        Connection c(location);
        seededSession(c.db());
        SessionInfo::Instance().establish(u"session"_s, u"NW"_s, c.name());
        RecordTable table;
        table.Source(u"Select * from VRD_GROUP Where REGION='NW'  order by GRP_TYP_CD, GRP_DES"_s);
        table.Open();
        QStringList rows;
        for (table.MoveFirst(); !table.isEof(); table.MoveNext())
            rows << QStringList{table.field(u"REGION"_s).Text(),
                                table.field(u"GRP_TYP_CD"_s).Text(),
                                table.field(u"GRP_CD"_s).Text(), table.field(u"GRP_DES"_s).Text()}
                        .join(u'|');
        SessionInfo::Instance().clear();
        return rows;
    };
    TestDatabase sqlite(Engine::Sqlite);
    const QStringList expected = load(sqlite.location());
    const QStringList rows = load(database.location());
    ASSERT_GT(rows.size(), 2);
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(rows.front().startsWith(u"NW|A|"_s)) << "agencies first";
    EXPECT_TRUE(rows.back().startsWith(u"NW|P|"_s));
}

ZAVEK_BOTH_DATABASES(OnBothDatabases);

// Each location that cannot be used is refused in one sentence that says what to do.
TEST(PostgresLocation, ALocationThatCannotBeUsedIsRefusedSayingWhatToDo) {
    TestDatabase database(Engine::Postgres);
    const QString format = u"postgresql://user[:password]@host[:port]/dbname"_s;
    // Port 1 of the loopback interface, where no server listens.
    std::vector<std::pair<QString, QString>> cases = {
        {"postgresql://", format},
        {"postgresql://user@/zavek", format},
        {"postgresql://host:5432", format},
        {"postgresql://zavek@127.0.0.1:1/zavek", "127.0.0.1:1 cannot be reached"}};
    const QString role = u"zt_role_"_s + QUuid::createUuid().toString(QUuid::Id128).left(12);
    if (!database.skipped()) {
        ASSERT_TRUE(database.error().isEmpty()) << database.error().toStdString();
        // The role and its password are fixed names of this test, not values from outside.
        ASSERT_EQ(onPostgresServer(u"CREATE ROLE %1 LOGIN PASSWORD 'right-password'"_s.arg(role)),
                  QString());
        QUrl url(database.location());
        url.setUserName(role);
        url.setPassword(u"right-password"_s);
        cases.push_back({url.toString(), ""}); // opens
        url.setPassword(u"wrong-password"_s);
        cases.push_back({url.toString(), "check the user name and password"});
        url.setPassword(u"right-password"_s);
        url.setPath(u"/no_such_db"_s);
        cases.push_back({url.toString(), "no database \"no_such_db\""});
    }
    for (const auto& [location, says] : cases) {
        const QString name = u"bad-"_s + QUuid::createUuid().toString();
        const auto failure = attempt([&] { backend::openDatabase(location, name); });
        backend::closeDatabase(name);
        const QString text = failure ? failure->description() : QString();
        EXPECT_TRUE(says.isEmpty()
                        ? !failure
                        : text.contains(says) && !text.contains(u'\n') && text.endsWith(u'.'))
            << location.toStdString() << ": " << text.toStdString();
    }
    if (!database.skipped())
        onPostgresServer(u"DROP ROLE IF EXISTS %1"_s.arg(role));
}

} // namespace
} // namespace zavek::testing
