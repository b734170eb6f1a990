#include "admin/admin_cli.h"
#include "backend/authenticator.h"
#include "backend/request_processor.h"
#include "backend/schema.h"
#include "tests/admin/fake_console.h"
#include "tests/postgres/test_database.h"
#include "tests/support/fake_clock.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace zavek::testing {
namespace {

// Files a command can name as @NAME; an error about one names its path.
// clang-format off
const std::map<QString, QByteArray> kFiles = {
    {"catalogue", "REGION,GRP_TYP_CD,GRP_CD,GRP_DES\nNW,A,AG1,Agency one\nNW,A,AG2,Agency two\nNW,P,G1,\"Group one, read\"\nNW,P,G2,Group two\n"},
    {"again", "REGION,GRP_TYP_CD,GRP_CD,GRP_DES\nNW,P,G1,Group one renamed\nNW,P,G3,Group three\n"},
    {"errors", "REGION,GRP_TYP_CD,GRP_CD,GRP_DES\nNW,A,AG1,Agency one\nNW,X,G1,Group one\nNW,P,G2,Group two\nNW,P,,Group three\n"},
    {"officers", "INSP_ID,OFFICER_NAME,REGION,AGENCY_CD,GROUP_CODES\nI1,\"Smith, Ann\",NW,AG1,G1;G2\nI2,Bo Lee,NW,AG2,\n"},
    {"agency-only", "INSP_ID,OFFICER_NAME,REGION,AGENCY_CD\nI1,Ann Smith,NW,AG2\n"}, {"groups", "INSP_ID,OFFICER_NAME,REGION,AGENCY_CD,GROUP_CODES\nI2,Bo,NW,AG1,G2\n"},
    {"two-officers", "INSP_ID,OFFICER_NAME,REGION,AGENCY_CD\nI1,Ann,NW,AG1\nI2,Bo,NW,AG1\n"}, {"nul", QByteArray("REGION,GRP_TYP_CD,GRP_CD,GRP_DES\nNW,A,A\0B,x\n", 44)},
    {"bad-utf8", "REGION,GRP_TYP_CD,GRP_CD,GRP_DES\nNW,A,AG1,x\nNW,P,\xc3\x28,y\n"}};
// clang-format on

using Hook = std::function<void(FakeConsole&, QSqlDatabase&)>; // the console of the commands

// One command as the operator types it, or a hook that works on the database between two.
struct Step {
    QStringList args = {};
    int exit = 0;
    QStringList says = {};  // texts the output or the errors hold; "!text": must not hold
    QStringList typed = {}; // passwords asked for and lines of standard input
    int lines = -1;         // lines of output that are not empty, when given
    Hook hook = {};
};
struct Scenario {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::pair<const char*, int>> counts = {}; // what each statement gives afterwards
};
const Step kInit{{"init"}};
const Step kCatalogue{{"import-catalogue", "@catalogue"}};

class AdminCommands : public ::testing::TestWithParam<std::tuple<Engine, int>> {
public:
    TestDatabase database{std::get<0>(GetParam())};
    QTemporaryDir files;
    FakeConsole console;

    QString expand(QString text) { // @db: the database, @NAME: a file
        text.replace(u"@db"_s, database.location());
        for (const auto& [name, bytes] : kFiles)
            text.replace(u'@' + name, files.filePath(name + u".csv"_s));
        return text;
    }
};

// Failed sign-ins a day ahead, so that the lockout still holds when the list is read.
void tenFailedSignIns(FakeConsole&, QSqlDatabase& db) {
    FakeClock tomorrow;
    tomorrow.advance(24 * 3600);
    for (int i = 0; i < 10; ++i)
        attempt([&] { backend::Authenticator(db, tomorrow).signIn("chief", "wrong"); });
}

void auditorSaves(FakeConsole&, QSqlDatabase& db) {
    const QString session = backend::Authenticator(db).signIn("auditor", "audit-password").token;
    for (const MessageData& save : {saveRequest(session, "I1", {{"G1", "ADD"}}),
                                    saveRequest(session, "I2", {{"G2", "ADD"}, {"G1", "ADD"}})})
        ASSERT_EQ(backend::RequestProcessor(db).process(save).errorText, QString());
}

// The stored hash (argon2id: the scenario's count) is the typed password's.
void chiefSignsIn(FakeConsole& console, QSqlDatabase& db) {
    EXPECT_EQ(console.prompts.size(), 2);
    EXPECT_EQ(backend::Authenticator(db).signIn("chief", "s3cret-pass").region, u"NW"_s);
}

const Step kOneLineError{
    .hook = [](FakeConsole& c, QSqlDatabase&) { EXPECT_EQ(c.errors.count(u'\n'), 1); }};

// Every command's exit code, what it says and what it leaves in the store, on both databases,
// each named by ZAVEK_DATABASE.
// clang-format off
const Scenario kScenarios[] = {
    {"ACatalogueIsImportedAndAReimportUpdatesIt",
     {kInit, {{"import-catalogue", "@catalogue"}, 0, {"4 added, 0 updated"}}, Step{.hook = [](FakeConsole& c, QSqlDatabase&) { EXPECT_EQ(c.progressUpdates, 4); }},
      {{"import-catalogue", "@again"}, 0, {"1 added, 1 updated"}}},
     {{"SELECT COUNT(*) FROM VRD_GROUP WHERE GRP_DES = 'Group one renamed'", 1}, {"SELECT COUNT(*) FROM VRD_GROUP", 5},
      {"SELECT COUNT(*) FROM AUDIT_LOG WHERE ACTION = 'CATALOGUE_IMPORTED' AND ADMIN_ID = "
       "'zavek-admin:ops' AND DETAIL LIKE '%1 added, 1 updated'", 1}}},
    {"ACatalogueWithAnyErrorImportsNothingAndListsEveryError",
     {kInit, {{"import-catalogue", "@errors"}, 1, {"@errors: line 3: GRP_TYP_CD must be A or P, not \"X\"\n",
              "@errors: line 5: GRP_CD is empty\n", "Nothing was imported: 2 error(s)"}}}, {{"SELECT COUNT(*) FROM VRD_GROUP", 0}}},
    {"OfficersAreImportedWithTheirAgencyAndGroups",
     {kInit, kCatalogue, {{"import-officers", "@officers"}, 0, {"2 added, 0 updated"}}},
     // Codes are unique per officer: both counts at 4 mean I1 holds exactly AG1 G1 G2, I2 AG2.
     {{"SELECT COUNT(*) FROM OFFICER_GROUP WHERE INSP_ID IN ('I1', 'I2')", 4},
      {"SELECT COUNT(*) FROM OFFICER_GROUP WHERE (INSP_ID = 'I1' AND GRP_CD IN ('AG1', 'G1', 'G2')) OR (INSP_ID = 'I2' AND GRP_CD = 'AG2')", 4},
      {"SELECT COUNT(*) FROM OFFICER WHERE OFFICER_NAME = 'Smith, Ann' AND MUST_CHANGE_PWD = 1", 1}}},
    {"ReimportedOfficersKeepTheirGroupsUnlessTheFileListsThem",
     {kInit, kCatalogue, {{"import-officers", "@officers"}}, {{"import-officers", "@agency-only"}}, {{"import-officers", "@groups"}, 0, {"0 added, 1 updated"}}},
     {{"SELECT COUNT(*) FROM OFFICER_GROUP WHERE INSP_ID IN ('I1', 'I2')", 5},
      {"SELECT COUNT(*) FROM OFFICER_GROUP WHERE (INSP_ID = 'I1' AND GRP_CD IN ('AG2', 'G1', 'G2')) OR (INSP_ID = 'I2' AND GRP_CD IN ('AG1', 'G2'))", 5}}},
    {"AFileWithANulByteOrBrokenUtf8IsRefusedWithItsLine",
     {kInit, {{"import-catalogue", "@nul"}, 1, {"@nul: line 2: the file holds a NUL byte"}},
      {{"import-officers", "@bad-utf8"}, 1, {"@bad-utf8: line 3: the file is not valid UTF-8 (byte 0xC3)"}}},
     {{"SELECT COUNT(*) FROM VRD_GROUP", 0}, {"SELECT COUNT(*) FROM AUDIT_LOG", 0}}},
    {"AnAddedAdministratorCanSignInWithThePasswordTypedTwice",
     {kInit, {{"add-admin", "chief", "--region", "NW", "--name", "Chief Admin"}, 0, {}, {"s3cret-pass", "s3cret-pass"}}, Step{.hook = chiefSignsIn}},
     {{"SELECT COUNT(*) FROM ADMINISTRATOR WHERE ADMIN_NAME = 'Chief Admin' AND REGION = 'NW' AND PWD_HASH LIKE '$argon2id$%'", 1},
      {"SELECT COUNT(*) FROM AUDIT_LOG WHERE ACTION = 'ADMIN_ADDED' AND ADMIN_ID = 'zavek-admin:ops' "
       "AND DETAIL LIKE 'added chief (Chief Admin) for region NW'", 1}}},
    {"DifferingShortOrDuplicatePasswordsAddNobody",
     {kInit, {{"add-admin", "a1", "--region", "NW"}, 1, {"The two passwords differ"}, {"first-password", "other-password"}},
      {{"add-admin", "a1", "--region", "NW", "--password-stdin"}, 1, {"at least 8 characters"}, {"short"}},
      {{"add-admin", "a1", "--region", "NW", "--password-stdin"}, 0, {}, {"long-enough"}},
      {{"add-admin", "a1", "--region", "SE", "--password-stdin"}, 1, {"already exists"}, {"long-enough"}}}, {{"SELECT COUNT(*) FROM ADMINISTRATOR", 1}}},
    {"InitTwiceThenLockoutsAreListedAndLiftedWithAnAuditRow",
     {{{"init"}, 0, {u"schema version %1"_s.arg(backend::kSchemaVersion), "@db"}}, {{"init"}, 0, {u"schema version %1"_s.arg(backend::kSchemaVersion)}}, {{"lockouts"}, 0, {"No administrator name has failed sign-ins.\n"}, {}, 1},
      Step{.hook = tenFailedSignIns}, {{"lockouts"}, 0, {"\nchief", " 10 ", "!not locked"}, {}, 3}, {{"lockouts", "--lift", "chief"}},
      {{"lockouts", "--lift", "chief"}, 1, {"chief has no failed sign-ins"}}, {{"lockouts"}, 0, {"No administrator name"}, {}, 1}},
     {{"SELECT COUNT(*) FROM AUDIT_LOG WHERE ACTION = 'LOCKOUT_LIFTED' AND ADMIN_ID = 'zavek-admin:ops'", 1},
      {"SELECT COUNT(*) FROM SCHEMA_VERSION", backend::kSchemaVersion}}},
    {"AuditListsTheSavedChangesFilteredByOfficerAndDate",
     {kInit, kCatalogue, {{"import-officers", "@two-officers"}}, {{"add-admin", "auditor", "--region", "NW", "--password-stdin"}, 0, {}, {"audit-password"}},
      Step{.hook = auditorSaves},
      {{"audit"}, 0, {"AUDIT_ID", "\n--------", "CATALOGUE_IMPORTED", "OFFICERS_IMPORTED", "ADMIN_ADDED", "auditor"}, {}, 8},
      {{"audit", "--officer", "I2"}, 0, {"When ", " auditor (NW) ", " Group two added; Group one, read added"}, {}, 3},
      {{"audit", "--since", "2999-01-01", "--csv"}, 0, {"AUDIT_ID"}, {}, 1}, {{"audit", "--since", "2000-01-01", "--csv"}, 0, {}, {}, 7}}},
    {"CommandsOnAnUninitialisedOrNewerDatabaseSayWhatToDo",
     {{{"import-catalogue", "@catalogue"}, 1, {"run \"zavek-admin init\" first"}},
      kInit, Step{.hook = [](FakeConsole&, QSqlDatabase& db) { backend::execute(db, u"INSERT INTO SCHEMA_VERSION VALUES (%1)"_s.arg(backend::kSchemaVersion + 1)); }},
      {{"import-catalogue", "@catalogue"}, 1, {"newer version"}}, {{"init"}, 1, {"newer version"}}, kOneLineError}},
    // Help and wrong usage (exit 2) need no database; a location that cannot be used is one
    // sentence.
    {"HelpAndWrongUsageSayWhatToType",
     {{{"audit", "--help"}, 0, {"--database LOCATION"}}, Step{.hook = [](FakeConsole& c, QSqlDatabase&) { EXPECT_TRUE(c.output.startsWith(u"usage: zavek-admin audit"_s)); }},
      {{"--help"}, 0, {"import-officers"}}, {{"frobnicate"}, 2, {"unknown command \"frobnicate\""}}, {{"audit", "--since", "last week"}, 2},
      {{"init", "--database", "postgresql://nohost"}, 1, {"postgresql://user[:password]@host[:port]/dbname"}}, kOneLineError}},
};
// clang-format on

TEST_P(AdminCommands, SaysWhatItDidAndLeavesTheStoreAsItSays) {
    const Scenario& s = kScenarios[std::get<1>(GetParam())];
    ZAVEK_REQUIRE_DATABASE(database);
    console.env.insert(u"USER"_s, u"ops"_s); // and the database from the environment:
    console.env.insert(u"ZAVEK_DATABASE"_s, database.location()); // --database is a row's own
    for (const auto& [name, bytes] : kFiles) {
        QFile f(expand(u'@' + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    int n = 0;
    for (const Step& step : s.steps) {
        const std::string where = std::string(s.name) + ", step " + std::to_string(++n);
        if (step.hook) {
            step.hook(console, Connection(database.location()).db());
            continue;
        }
        console.output = console.errors = QString();
        console.typed = step.typed;
        QStringList args;
        for (const QString& arg : step.args)
            args << expand(arg);
        EXPECT_EQ(admin::AdminCli(console).run(args), step.exit)
            << where << ": " << console.errors.toStdString();
        const QString shown = console.output + console.errors;
        for (const QString& text : step.says)
            EXPECT_NE(shown.contains(expand(text.mid(text.startsWith(u'!')))),
                      text.startsWith(u'!'))
                << where << ": " << text.toStdString() << " in " << shown.toStdString();
        EXPECT_TRUE(step.lines < 0 ||
                    console.output.split(u'\n', Qt::SkipEmptyParts).size() == step.lines)
            << where << ": " << shown.toStdString();
    }
    Connection c(database.location());
    for (const auto& [sql, expected] : s.counts)
        EXPECT_EQ(backend::scalar(c.db(), QString::fromLatin1(sql)).toInt(), expected)
            << s.name << ": " << sql;
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, AdminCommands,
                         ::testing::Combine(::testing::Values(Engine::Sqlite, Engine::Postgres),
                                            ::testing::Range(0, int(std::size(kScenarios)))),
                         [](const auto& info) {
                             return std::string(engineName(std::get<0>(info.param))) + "_" +
                                    kScenarios[std::get<1>(info.param)].name;
                         });

} // namespace
} // namespace zavek::testing
