#include "admin/admin_cli.h"
#include "admin/csv.h"
#include "backend/authenticator.h"
#include "backend/password.h"
#include "backend/request_processor.h"
#include "backend/schema.h"
#include "common/failure.h"
#include "tests/admin/fake_console.h"
#include "tests/postgres/requests.h"
#include "tests/postgres/test_database.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zavek::testing {
namespace {

using admin::AdminCli;

const char* const kCatalogue = "REGION,GRP_TYP_CD,GRP_CD,GRP_DES\n"
                               "NW,A,AG1,Agency one\n"
                               "NW,A,AG2,Agency two\n"
                               "NW,P,G1,\"Group one, read\"\n"
                               "NW,P,G2,Group two\n";

class AdminCommands : public ::testing::TestWithParam<Engine> {
protected:
    TestDatabase database{GetParam()};
    QTemporaryDir files;
    FakeConsole console;

    void SetUp() override {
        ZAVEK_REQUIRE_DATABASE(database);
        console.env.insert(QStringLiteral("USER"), QStringLiteral("ops"));
    }

    int run(QStringList args) {
        console.output.clear();
        console.errors.clear();
        args << QStringLiteral("--database") << database.location();
        return AdminCli(console).run(args);
    }
    QString file(const QString& name, const QString& text) {
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return path;
    }
    void initWithCatalogue() {
        ASSERT_EQ(run({"init"}), 0) << console.errors.toStdString();
        ASSERT_EQ(run({"import-catalogue", file("catalogue.csv", kCatalogue)}), 0)
            << console.errors.toStdString();
    }
    int count(const QString& statement) {
        Connection c(database.location());
        QSqlQuery q(c.db());
        EXPECT_TRUE(q.exec(statement));
        return q.next() ? q.value(0).toInt() : -1;
    }
    std::set<QString> memberships(const QString& officer) {
        Connection c(database.location());
        return storedMemberships(c.db(), officer);
    }
};

TEST_P(AdminCommands, InitCreatesTheSchemaAndSaysSo) {
    EXPECT_EQ(run({"init"}), 0) << console.errors.toStdString();
    EXPECT_TRUE(
        console.output.contains(QStringLiteral("schema version %1").arg(backend::kSchemaVersion)))
        << console.output.toStdString();
    EXPECT_EQ(run({"init"}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SCHEMA_VERSION"), backend::kSchemaVersion);
}

TEST_P(AdminCommands, ACatalogueIsImportedAndAReimportUpdatesIt) {
    initWithCatalogue();
    EXPECT_TRUE(console.output.contains(QStringLiteral("4 added, 0 updated")))
        << console.output.toStdString();
    EXPECT_EQ(console.progressUpdates, 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VRD_GROUP WHERE REGION = 'NW'"), 4);

    const QString again = file("again.csv", "REGION,GRP_TYP_CD,GRP_CD,GRP_DES\n"
                                            "NW,P,G1,Group one renamed\nNW,P,G3,Group three\n");
    EXPECT_EQ(run({"import-catalogue", again}), 0) << console.errors.toStdString();
    EXPECT_TRUE(console.output.contains(QStringLiteral("1 added, 1 updated")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM VRD_GROUP WHERE GRP_DES = 'Group one renamed'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VRD_GROUP"), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AUDIT_LOG WHERE ACTION = 'CATALOGUE_IMPORTED' AND "
                    "ADMIN_ID = 'zavek-admin:ops' AND DETAIL LIKE '%1 added, 1 updated'"),
              1);
}

// What a spreadsheet or another program may have written: refused with the line, nothing kept.
TEST_P(AdminCommands, AFileWithANulByteOrBrokenUtf8IsRefusedWithItsLine) {
    ASSERT_EQ(run({"init"}), 0);
    const std::pair<QByteArray, const char*> table[] = {
        {QByteArray("REGION,GRP_TYP_CD,GRP_CD,GRP_DES\nNW,A,A\0B,x\n", 44),
         "line 2: the file holds a NUL byte"},
        {"REGION,GRP_TYP_CD,GRP_CD,GRP_DES\nNW,A,AG1,x\nNW,P,\xc3\x28,y\n",
         "line 3: the file is not valid UTF-8 (byte 0xC3)"},
        {"REGION,GRP_TYP_CD,GRP_CD,GRP_DES\nNW,P,\xed\xa0\x80,surrogate\n",
         "line 2: the file is not valid UTF-8 (byte 0xED)"},
        {"REGION,GRP_TYP_CD,GRP_CD,GRP_DES\nNW,P,\xc0\xaf,overlong\n",
         "line 2: the file is not valid UTF-8 (byte 0xC0)"},
        {"\xff\xfeR\0E\0", "line 1: the file is not valid UTF-8 (byte 0xFF)"},
    };
    for (const auto& [bytes, says] : table) {
        const QString path = files.filePath(QStringLiteral("bad.csv"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        for (const char* command : {"import-catalogue", "import-officers"}) {
            EXPECT_EQ(run({command, path}), 1) << says;
            EXPECT_TRUE(console.errors.contains(path + QStringLiteral(": ") + says))
                << says << ": " << console.errors.toStdString();
        }
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM VRD_GROUP"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AUDIT_LOG"), 0);
}

TEST_P(AdminCommands, ACatalogueWithAnyErrorImportsNothingAndListsEveryError) {
    ASSERT_EQ(run({"init"}), 0);
    const QString bad = file("bad.csv", "REGION,GRP_TYP_CD,GRP_CD,GRP_DES\n"
                                        "NW,A,AG1,Agency one\n"
                                        "NW,X,G1,Group one\n"
                                        "NW,P,G2,Group two\n"
                                        "NW,P,,Group three\n");
    EXPECT_EQ(run({"import-catalogue", bad}), 1);
    EXPECT_TRUE(console.errors.contains(bad + ": line 3: GRP_TYP_CD must be A or P, not \"X\"\n"))
        << console.errors.toStdString();
    EXPECT_TRUE(console.errors.contains(bad + ": line 5: GRP_CD is empty\n"));
    EXPECT_TRUE(console.errors.contains("Nothing was imported: 2 error(s)"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM VRD_GROUP"), 0);
}

TEST_P(AdminCommands, OfficersAreImportedWithTheirAgencyAndGroups) {
    initWithCatalogue();
    const QString officers =
        file("officers.csv", "INSP_ID,OFFICER_NAME,REGION,AGENCY_CD,GROUP_CODES\n"
                             "I1,\"Smith, Ann\",NW,AG1,G1;G2\n"
                             "I2,Bo Lee,NW,AG2,\n");
    EXPECT_EQ(run({"import-officers", officers}), 0) << console.errors.toStdString();
    EXPECT_TRUE(console.output.contains(QStringLiteral("2 added, 0 updated")));
    EXPECT_EQ(memberships("I1"), (std::set<QString>{"AG1", "G1", "G2"}));
    EXPECT_EQ(memberships("I2"), (std::set<QString>{"AG2"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM OFFICER WHERE OFFICER_NAME = 'Smith, Ann' AND "
                    "MUST_CHANGE_PWD = 1"),
              1);
}

TEST_P(AdminCommands, ReimportedOfficersKeepTheirGroupsUnlessTheFileListsThem) {
    initWithCatalogue();
    ASSERT_EQ(run({"import-officers",
                   file("first.csv", "INSP_ID,OFFICER_NAME,REGION,AGENCY_CD,GROUP_CODES\n"
                                     "I1,Ann,NW,AG1,G1\nI2,Bo,NW,AG1,G1\n")}),
              0);
    ASSERT_EQ(run({"import-officers", file("agency.csv", "INSP_ID,OFFICER_NAME,REGION,AGENCY_CD\n"
                                                         "I1,Ann Smith,NW,AG2\n")}),
              0)
        << console.errors.toStdString();
    EXPECT_EQ(memberships("I1"), (std::set<QString>{"AG2", "G1"}));
    ASSERT_EQ(run({"import-officers",
                   file("groups.csv",
                        "INSP_ID,OFFICER_NAME,REGION,AGENCY_CD,GROUP_CODES\nI2,Bo,NW,AG1,G2\n")}),
              0);
    EXPECT_EQ(memberships("I2"), (std::set<QString>{"AG1", "G2"}));
    EXPECT_TRUE(console.output.contains(QStringLiteral("0 added, 1 updated")));
}

TEST_P(AdminCommands, OfficersWithAnUnknownCodeAreNotImportedAtAll) {
    initWithCatalogue();
    const QString officers =
        file("officers.csv", "INSP_ID,OFFICER_NAME,REGION,AGENCY_CD,GROUP_CODES\n"
                             "I1,Ann,NW,AG1,G1\n"
                             "I2,Bo,NW,AG1,G9\n");
    EXPECT_EQ(run({"import-officers", officers}), 1);
    EXPECT_TRUE(console.errors.contains(
        officers + ": line 3: GROUP_CODES: \"G9\" is not a security group of region NW\n"))
        << console.errors.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM OFFICER"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OFFICER_GROUP"), 0);
}

TEST_P(AdminCommands, AnAddedAdministratorCanSignInWithThePasswordTypedTwice) {
    ASSERT_EQ(run({"init"}), 0);
    console.secrets = {"s3cret-pass", "s3cret-pass"};
    EXPECT_EQ(run({"add-admin", "chief", "--region", "NW", "--name", "Chief Admin"}), 0)
        << console.errors.toStdString();
    EXPECT_EQ(console.prompts.size(), 2);
    Connection c(database.location());
    QSqlQuery q(c.db());
    ASSERT_TRUE(
        q.exec("SELECT PWD_HASH, REGION, ADMIN_NAME FROM ADMINISTRATOR WHERE ADMIN_ID = 'chief'"));
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(q.value(0).toString().startsWith("$argon2id$"));
    EXPECT_TRUE(backend::verifyPassword(q.value(0).toString(), "s3cret-pass"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("Chief Admin"));
    backend::Authenticator authenticator(c.db());
    EXPECT_EQ(authenticator.signIn("chief", "s3cret-pass").region, QStringLiteral("NW"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM AUDIT_LOG WHERE ACTION = 'ADMIN_ADDED' AND ADMIN_ID = "
                    "'zavek-admin:ops' AND DETAIL LIKE 'added chief (Chief Admin) for region NW'"),
              1);
}

TEST_P(AdminCommands, LockoutsAreListedAndLiftedWithAnAuditRow) {
    ASSERT_EQ(run({"init"}), 0);
    EXPECT_EQ(run({"lockouts"}), 0);
    EXPECT_EQ(console.output, QStringLiteral("No administrator name has failed sign-ins.\n"));
    {
        Connection c(database.location());
        // Failures a day ahead, so that the lockout still holds when the list is read.
        struct Tomorrow final : backend::IClock {
            QDateTime now() const override { return QDateTime::currentDateTimeUtc().addDays(1); }
        } tomorrow;
        backend::Authenticator authenticator(c.db(), tomorrow);
        for (int i = 0; i < 10; ++i)
            attempt([&] { authenticator.signIn("chief", "wrong"); });
    }
    EXPECT_EQ(run({"lockouts"}), 0);
    const QStringList lines = console.output.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << console.output.toStdString();
    EXPECT_TRUE(lines[2].startsWith("chief")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].contains(" 10 ")) << lines[2].toStdString();
    EXPECT_FALSE(lines[2].contains("not locked")) << lines[2].toStdString();

    EXPECT_EQ(run({"lockouts", "--lift", "chief"}), 0) << console.errors.toStdString();
    EXPECT_EQ(run({"lockouts", "--lift", "chief"}), 1);
    EXPECT_TRUE(console.errors.contains("chief has no failed sign-ins"));
    EXPECT_EQ(run({"lockouts"}), 0);
    EXPECT_TRUE(console.output.startsWith("No administrator name"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM AUDIT_LOG WHERE ACTION = 'LOCKOUT_LIFTED' AND ADMIN_ID "
                    "= 'zavek-admin:ops'"),
              1);
}

TEST_P(AdminCommands, DifferingShortOrDuplicatePasswordsAddNobody) {
    ASSERT_EQ(run({"init"}), 0);
    console.secrets = {"first-password", "other-password"};
    EXPECT_EQ(run({"add-admin", "a1", "--region", "NW"}), 1);
    EXPECT_TRUE(console.errors.contains("The two passwords differ"));
    console.inputLines = {"short"};
    EXPECT_EQ(run({"add-admin", "a1", "--region", "NW", "--password-stdin"}), 1);
    EXPECT_TRUE(console.errors.contains("at least 8 characters"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM ADMINISTRATOR"), 0);

    console.inputLines = {"long-enough", "long-enough"};
    EXPECT_EQ(run({"add-admin", "a1", "--region", "NW", "--password-stdin"}), 0);
    EXPECT_EQ(run({"add-admin", "a1", "--region", "SE", "--password-stdin"}), 1);
    EXPECT_TRUE(console.errors.contains("already exists")) << console.errors.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM ADMINISTRATOR"), 1);
}

TEST_P(AdminCommands, AuditListsTheSavedChangesFilteredByOfficerAndDate) {
    initWithCatalogue();
    ASSERT_EQ(run({"import-officers", file("o.csv", "INSP_ID,OFFICER_NAME,REGION,AGENCY_CD\n"
                                                    "I1,Ann,NW,AG1\nI2,Bo,NW,AG1\n")}),
              0);
    console.inputLines = {"audit-password"};
    ASSERT_EQ(run({"add-admin", "auditor", "--region", "NW", "--password-stdin"}), 0);
    {
        Connection c(database.location());
        const QString session =
            backend::Authenticator(c.db()).signIn("auditor", "audit-password").token;
        backend::RequestProcessor processor(c.db());
        ASSERT_EQ(processor.process(saveRequest(session, "I1", {{"G1", "ADD"}})).errorText,
                  QString());
        ASSERT_EQ(
            processor.process(saveRequest(session, "I2", {{"G2", "ADD"}, {"G1", "ADD"}})).errorText,
            QString());
    }
    EXPECT_EQ(run({"audit"}), 0) << console.errors.toStdString();
    const QStringList lines = console.output.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 8) << console.output.toStdString();
    EXPECT_TRUE(lines[0].startsWith("AUDIT_ID"));
    EXPECT_TRUE(lines[1].startsWith("--------"));
    EXPECT_TRUE(lines[2].contains("CATALOGUE_IMPORTED") && lines[3].contains("OFFICERS_IMPORTED") &&
                lines[4].contains("ADMIN_ADDED"))
        << console.output.toStdString();
    EXPECT_EQ(lines[0].indexOf("ADMIN_ID"), lines[5].indexOf("auditor")); // columns line up

    EXPECT_EQ(run({"audit", "--officer", "I2", "--csv"}), 0);
    const auto csv = admin::parseCsv(console.output);
    ASSERT_EQ(csv.records.size(), 3u);
    EXPECT_EQ(csv.records[1].fields[3], QStringLiteral("I2"));
    EXPECT_EQ(csv.records[1].fields[4], QStringLiteral("G2"));
    EXPECT_EQ(csv.records[1].fields[5], QStringLiteral("ADD"));

    EXPECT_EQ(run({"audit", "--officer", "I2"}), 0);
    EXPECT_TRUE(console.output.split('\n')[2].contains(QRegularExpression(
        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d +auditor \\(NW\\) +Group two added; "
        "Group one, read added *$")))
        << console.output.toStdString();

    EXPECT_EQ(run({"audit", "--since", "2999-01-01", "--csv"}), 0);
    EXPECT_EQ(admin::parseCsv(console.output).records.size(), 1u);
    EXPECT_EQ(run({"audit", "--since", "2000-01-01", "--csv"}), 0);
    EXPECT_EQ(admin::parseCsv(console.output).records.size(), 7u);
}

TEST_P(AdminCommands, CommandsOnAnUninitialisedOrNewerDatabaseSayWhatToDo) {
    const QString catalogue = file("catalogue.csv", kCatalogue);
    EXPECT_EQ(run({"import-catalogue", catalogue}), 1);
    EXPECT_TRUE(console.errors.contains("run \"zavek-admin init\" first"))
        << console.errors.toStdString();
    ASSERT_EQ(run({"init"}), 0);
    {
        Connection c(database.location());
        QSqlQuery q(c.db());
        ASSERT_TRUE(q.prepare("INSERT INTO SCHEMA_VERSION (VERSION) VALUES (?)"));
        q.addBindValue(backend::kSchemaVersion + 1);
        ASSERT_TRUE(q.exec());
    }
    EXPECT_EQ(run({"import-catalogue", catalogue}), 1);
    EXPECT_TRUE(console.errors.contains("newer version")) << console.errors.toStdString();
    EXPECT_EQ(run({"init"}), 1);
    EXPECT_EQ(console.errors.count('\n'), 1);
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, AdminCommands,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return std::string(engineName(info.param)); });

class AdminUsage : public ::testing::Test {
protected:
    FakeConsole console;
    int run(const QStringList& args) { return AdminCli(console).run(args); }
};

TEST_F(AdminUsage, EveryCommandExplainsItselfWithHelp) {
    for (const char* command :
         {"init", "import-catalogue", "import-officers", "add-admin", "audit"}) {
        console.output.clear();
        EXPECT_EQ(run({command, "--help"}), 0) << command;
        EXPECT_TRUE(console.output.startsWith(QStringLiteral("usage: zavek-admin ") + command))
            << console.output.toStdString();
        EXPECT_TRUE(console.output.contains("--database LOCATION"));
    }
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_TRUE(console.output.contains("import-officers"));
}

TEST_F(AdminUsage, WrongUsageExitsWithTwo) {
    EXPECT_EQ(run({}), 2);
    EXPECT_EQ(run({"frobnicate"}), 2);
    EXPECT_TRUE(console.errors.contains("unknown command \"frobnicate\""));
    EXPECT_EQ(run({"import-catalogue"}), 2);
    EXPECT_EQ(run({"audit", "--colour"}), 2);
    EXPECT_EQ(run({"add-admin", "x"}), 2);
    EXPECT_EQ(run({"audit", "--since", "last week"}), 2);
}

TEST_F(AdminUsage, AMalformedDatabaseUrlGivesOneSentence) {
    EXPECT_EQ(run({"init", "--database", "postgresql://nohost"}), 1);
    EXPECT_TRUE(console.errors.contains("postgresql://user[:password]@host[:port]/dbname"))
        << console.errors.toStdString();
    EXPECT_EQ(console.errors.count('\n'), 1);
}

TEST_F(AdminUsage, TheEnvironmentNamesTheDatabaseWhenNoOptionDoes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("from-env.sqlite");
    console.env.insert("ZAVEK_DATABASE", path);
    EXPECT_EQ(run({"init"}), 0) << console.errors.toStdString();
    EXPECT_TRUE(console.output.contains(path));
    EXPECT_TRUE(QFile::exists(path));
}

} // namespace
} // namespace zavek::testing
