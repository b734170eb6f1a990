#include "admin/admin_cli.h"

#include "admin/audit_report.h"
#include "admin/backend_access.h"
#include "admin/catalogue_import.h"
#include "admin/csv.h"
#include "admin/officer_import.h"
#include "admin/sql.h"

#include "common/failure.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QFile>
#include <QSqlDatabase>
#include <QUuid>

#include <functional>

namespace zavek::admin {

namespace {

constexpr const char* kLocationHelp = QT_TRANSLATE_NOOP(
    "zavek::admin::AdminCli",
    "  --database LOCATION  an SQLite file, or postgresql://user[:password]@host[:port]/dbname;\n"
    "                       default: $ZAVEK_DATABASE, else the embedded SQLite file\n"
    "  --help               show this text\n");

constexpr const char* kInitHelp = QT_TRANSLATE_NOOP(
    "zavek::admin::AdminCli",
    "usage: zavek-admin init [--database LOCATION] [--demo]\n"
    "Creates the database, or upgrades it to the schema of this version.\n"
    "  --demo               also fill an empty database with the demonstration data\n");

constexpr const char* kCatalogueHelp = QT_TRANSLATE_NOOP(
    "zavek::admin::AdminCli",
    "usage: zavek-admin import-catalogue [--database LOCATION] FILE.csv\n"
    "Adds or updates the agencies and security groups of each region.\n"
    "The file is CSV (RFC 4180; quote fields that hold commas, quotes or line breaks) whose\n"
    "first line names the columns REGION,GRP_TYP_CD,GRP_CD,GRP_DES in any order:\n"
    "  REGION      the region the group belongs to, e.g. NW\n"
    "  GRP_TYP_CD  A for an agency, P for a security group\n"
    "  GRP_CD      the group's code, unique within its region\n"
    "  GRP_DES     the text the screen shows\n"
    "Every line is checked first; on any error all errors are listed with their line numbers\n"
    "and nothing is imported. Otherwise the whole file is applied in one transaction.\n");

constexpr const char* kOfficersHelp = QT_TRANSLATE_NOOP(
    "zavek::admin::AdminCli",
    "usage: zavek-admin import-officers [--database LOCATION] FILE.csv\n"
    "Adds or updates officers and their memberships.\n"
    "The file is CSV (RFC 4180) whose first line names the columns, in any order:\n"
    "  INSP_ID       the officer's identifier\n"
    "  OFFICER_NAME  the officer's name\n"
    "  REGION        the officer's region; its catalogue must be imported already\n"
    "  AGENCY_CD     the officer's one agency (a type A group of the region)\n"
    "  GROUP_CODES   optional: the officer's security groups (type P codes of the region),\n"
    "                separated by \";\"; with this column they replace the officer's security\n"
    "                groups (an empty field removes all), without it they stay as they are\n"
    "A new officer has no password until an administrator resets it on the screen.\n"
    "Every line is checked first; on any error all errors are listed with their line numbers\n"
    "and nothing is imported. Otherwise the whole file is applied in one transaction.\n");

constexpr const char* kAddAdminHelp = QT_TRANSLATE_NOOP(
    "zavek::admin::AdminCli",
    "usage: zavek-admin add-admin [--database LOCATION] ID --region R [--name NAME]\n"
    "                             [--password-stdin]\n"
    "Adds an administrator who signs in to the shell as ID and administers region R.\n"
    "The password is asked twice without echo (at least 8 characters) and stored only as an\n"
    "argon2id hash.\n"
    "  --region R           the region the administrator administers (required)\n"
    "  --name NAME          the administrator's name (default: ID)\n"
    "  --password-stdin     read the password from the first line of standard input\n");

constexpr const char* kAuditHelp = QT_TRANSLATE_NOOP(
    "zavek::admin::AdminCli",
    "usage: zavek-admin audit [--database LOCATION] [--officer ID] [--since DATE] [--csv]\n"
    "Lists the audit rows, oldest first, as an aligned table.\n"
    "  --officer ID         this officer's history, newest first: one line per save with\n"
    "                       when, which administrator and what changed (with --csv: the\n"
    "                       officer's audit rows)\n"
    "  --since DATE         only the rows from DATE (YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS]) on\n"
    "  --csv                write CSV (RFC 4180) instead of the table; a cell that starts\n"
    "                       with =, +, -, @, a tab or a carriage return gets a leading '\n"
    "                       so that a spreadsheet shows it as text and never runs it\n");

constexpr const char* kLockoutsHelp = QT_TRANSLATE_NOOP(
    "zavek::admin::AdminCli",
    "usage: zavek-admin lockouts [--database LOCATION] [--lift NAME]\n"
    "Lists the administrator names with failed sign-ins in a row, and whether each is locked\n"
    "out now. After 10 failures in a row a name is refused for 1 second, doubling with each\n"
    "further failure up to 15 minutes; a successful sign-in forgets the failures.\n"
    "  --lift NAME          forget NAME's failures and end its lockout (audited)\n");

constexpr int kMinimumPasswordLength = 8;

struct Command {
    QCommandLineParser parser;
    QCommandLineOption database{QStringLiteral("database"), {}, QStringLiteral("LOCATION")};
    QCommandLineOption help{QStringLiteral("help")};
    Command() {
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOption(database);
        parser.addOption(help);
    }
};

// The command's database, open for as long as the object lives.
class OpenDatabase {
public:
    explicit OpenDatabase(const QString& location)
        : name_(QStringLiteral("zavek-admin-") +
                QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        db_ = openAdminDatabase(location, name_);
    }
    ~OpenDatabase() {
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    OpenDatabase(const OpenDatabase&) = delete;
    OpenDatabase& operator=(const OpenDatabase&) = delete;
    QSqlDatabase db() const { return db_; }

private:
    QString name_;
    QSqlDatabase db_;
};

} // namespace

QString AdminCli::overview() {
    return tr(
        "usage: zavek-admin COMMAND [OPTIONS]\n"
        "Commands:\n"
        "  init                 create or upgrade a database\n"
        "  import-catalogue F   import agencies and security groups from the CSV file F\n"
        "  import-officers F    import officers and their memberships from the CSV file F\n"
        "  add-admin ID         add an administrator (--region R)\n"
        "  audit                list the audit rows (--officer ID, --since DATE, --csv)\n"
        "  lockouts             list failed sign-ins and lockouts (--lift NAME ends one)\n"
        "Every command takes --database LOCATION (default: $ZAVEK_DATABASE, else the embedded\n"
        "SQLite file) and --help.\n"
        "Exit status: 0 done, 1 error, 2 wrong usage.\n");
}

int AdminCli::run(const QStringList& arguments) {
    if (arguments.isEmpty()) {
        console_.err(overview());
        return exit_code::kUsage;
    }
    const QString command = arguments.front();
    if (command == u"--help" || command == u"-h" || command == u"help") {
        console_.out(overview());
        return exit_code::kOk;
    }
    const QStringList rest = arguments.mid(1);
    using Handler = int (AdminCli::*)(const QStringList&);
    const std::pair<const char*, Handler> handlers[] = {
        {"init", &AdminCli::init},
        {"import-catalogue", &AdminCli::importCatalogue},
        {"import-officers", &AdminCli::importOfficers},
        {"add-admin", &AdminCli::addAdmin},
        {"audit", &AdminCli::audit},
        {"lockouts", &AdminCli::lockouts},
    };
    for (const auto& [name, handler] : handlers) {
        if (command != QLatin1String(name))
            continue;
        try {
            return (this->*handler)(rest);
        } catch (const SqlFailure& failure) {
            // The back end's failures name their statement in a sentence of their own; the
            // tool's own statements bring only the database's words, framed here.
            if (failure.statement().isEmpty())
                console_.err(tr("The database refused the command: %1\n")
                                 .arg(failure.description().trimmed()));
            else
                console_.err(failure.description() + u'\n');
        } catch (const Failure& failure) {
            console_.err(failure.description() + u'\n');
        }
        return exit_code::kError;
    }
    console_.err(tr("zavek-admin: unknown command \"%1\"\n").arg(command) + overview());
    return exit_code::kUsage;
}

namespace {

// Parses args for one command; returns an exit code when the command must not go on.
std::optional<int> parse(Command& c, const QStringList& args, const char* helpText,
                         IConsole& console, int positional) {
    const QString help = AdminCli::tr(helpText) + AdminCli::tr(kLocationHelp);
    if (!c.parser.parse(QStringList{QStringLiteral("zavek-admin")} + args)) {
        console.err(QStringLiteral("zavek-admin: %1\n").arg(c.parser.errorText()) + help);
        return exit_code::kUsage;
    }
    if (c.parser.isSet(c.help)) {
        console.out(help);
        return exit_code::kOk;
    }
    if (c.parser.positionalArguments().size() != positional) {
        console.err(help);
        return exit_code::kUsage;
    }
    return std::nullopt;
}

QString locationOf(const Command& c, const IConsole& console) {
    if (c.parser.isSet(c.database))
        return c.parser.value(c.database);
    const QString fromEnvironment = console.environment("ZAVEK_DATABASE");
    return fromEnvironment.isEmpty() ? defaultDatabaseLocation() : fromEnvironment;
}

// The file, its bytes checked; a pipe, which cannot be read twice, is held in memory.
std::unique_ptr<QIODevice> openCsv(const QString& path, IConsole& console) {
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        console.err(AdminCli::tr("Cannot read %1: %2; check the file's name.\n")
                        .arg(path, file->errorString()));
        return nullptr;
    }
    std::unique_ptr<QIODevice> device = std::move(file);
    if (device->isSequential()) {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(device->readAll());
        buffer->open(QIODevice::ReadOnly);
        device = std::move(buffer);
    }
    if (const auto error = checkCsvBytes(*device)) {
        console.err(AdminCli::tr("%1: line %2: %3\nNothing was imported.\n")
                        .arg(path)
                        .arg(error->line)
                        .arg(error->message));
        return nullptr;
    }
    return device;
}

// The operator as the audit log names them.
QString actorOf(const IConsole& console) {
    const QString user = console.environment("USER");
    return QStringLiteral("zavek-admin:") + (user.isEmpty() ? QStringLiteral("unknown") : user);
}

int report(const ImportOutcome& outcome, const QString& path, const QString& what,
           IConsole& console) {
    if (!outcome.errors.empty()) {
        for (const auto& e : outcome.errors)
            console.err(QStringLiteral("%1: %2\n").arg(path, e.text()));
        console.err(AdminCli::tr("Nothing was imported: %1 error(s) in %2.\n")
                        .arg(outcome.errors.size())
                        .arg(path));
        return exit_code::kError;
    }
    if (!outcome.failure.isEmpty()) {
        console.err(AdminCli::tr("Nothing was imported: the database refused the import: %1\n")
                        .arg(outcome.failure));
        return exit_code::kError;
    }
    console.out(AdminCli::tr("Imported %1 from %2: %3 added, %4 updated.\n")
                    .arg(what, path)
                    .arg(outcome.added)
                    .arg(outcome.changed));
    return exit_code::kOk;
}

} // namespace

int AdminCli::init(const QStringList& args) {
    Command c;
    const QCommandLineOption demo(QStringLiteral("demo"));
    c.parser.addOption(demo);
    if (auto code = parse(c, args, kInitHelp, console_, 0))
        return *code;
    const QString location = locationOf(c, console_);
    OpenDatabase open(location);
    const int version = migrateAdminDatabase(open.db());
    if (c.parser.isSet(demo))
        seedDemo(open.db());
    console_.out(tr("The database %1 is ready (schema version %2).\n").arg(location).arg(version));
    return exit_code::kOk;
}

int AdminCli::importCatalogue(const QStringList& args) {
    Command c;
    if (auto code = parse(c, args, kCatalogueHelp, console_, 1))
        return *code;
    const QString path = c.parser.positionalArguments().front();
    const auto file = openCsv(path, console_);
    if (!file)
        return exit_code::kError;
    OpenDatabase open(locationOf(c, console_));
    checkSchema(open.db());
    CatalogueImport import(open.db(), Operator{actorOf(console_), path});
    const auto progress = console_.progress(tr("Importing the catalogue"));
    return report(import.run(*file, *progress), path, tr("the catalogue"), console_);
}

int AdminCli::importOfficers(const QStringList& args) {
    Command c;
    if (auto code = parse(c, args, kOfficersHelp, console_, 1))
        return *code;
    const QString path = c.parser.positionalArguments().front();
    const auto file = openCsv(path, console_);
    if (!file)
        return exit_code::kError;
    OpenDatabase open(locationOf(c, console_));
    checkSchema(open.db());
    OfficerImport import(open.db(), Operator{actorOf(console_), path});
    const auto progress = console_.progress(tr("Importing officers"));
    return report(import.run(*file, *progress), path, tr("officers"), console_);
}

int AdminCli::addAdmin(const QStringList& args) {
    Command c;
    const QCommandLineOption region(QStringLiteral("region"), {}, QStringLiteral("R"));
    const QCommandLineOption name(QStringLiteral("name"), {}, QStringLiteral("NAME"));
    const QCommandLineOption fromStdin(QStringLiteral("password-stdin"));
    c.parser.addOptions({region, name, fromStdin});
    if (auto code = parse(c, args, kAddAdminHelp, console_, 1))
        return *code;
    const QString adminId = c.parser.positionalArguments().front().trimmed();
    const QString regionValue = c.parser.value(region).trimmed();
    if (adminId.isEmpty() || regionValue.isEmpty()) {
        console_.err(tr("zavek-admin: add-admin needs an ID and --region R\n") + tr(kAddAdminHelp));
        return exit_code::kUsage;
    }
    QString password;
    if (c.parser.isSet(fromStdin)) {
        const auto line = console_.readLine();
        if (!line) {
            console_.err(tr("No password on standard input; give it on the first "
                            "line.\n"));
            return exit_code::kError;
        }
        password = *line;
    } else {
        const auto first = console_.readSecret(tr("Password for %1: ").arg(adminId));
        if (!first) {
            console_.err(tr("No terminal to ask the password on; use "
                            "--password-stdin.\n"));
            return exit_code::kError;
        }
        const auto second = console_.readSecret(tr("The same password again: "));
        if (!second || *second != *first) {
            console_.err(tr("The two passwords differ; nothing was changed.\n"));
            return exit_code::kError;
        }
        password = *first;
    }
    if (password.size() < kMinimumPasswordLength) {
        console_.err(tr("The password must have at least %1 characters; nothing was "
                        "changed.\n")
                         .arg(kMinimumPasswordLength));
        return exit_code::kError;
    }
    OpenDatabase open(locationOf(c, console_));
    checkSchema(open.db());
    const QString nameValue = c.parser.isSet(name) ? c.parser.value(name).trimmed() : adminId;
    addAdministrator(open.db(), adminId, nameValue, regionValue, password, actorOf(console_));
    console_.out(tr("Administrator %1 (region %2) added.\n").arg(adminId, regionValue));
    return exit_code::kOk;
}

int AdminCli::audit(const QStringList& args) {
    Command c;
    const QCommandLineOption officer(QStringLiteral("officer"), {}, QStringLiteral("ID"));
    const QCommandLineOption since(QStringLiteral("since"), {}, QStringLiteral("DATE"));
    const QCommandLineOption csv(QStringLiteral("csv"));
    c.parser.addOptions({officer, since, csv});
    if (auto code = parse(c, args, kAuditHelp, console_, 0))
        return *code;
    AuditFilter filter;
    filter.officer = c.parser.value(officer).trimmed();
    if (c.parser.isSet(since)) {
        filter.since = parseSince(c.parser.value(since));
        if (!filter.since) {
            console_.err(tr("zavek-admin: --since takes a date such as 2026-12-01, "
                            "not \"%1\"\n")
                             .arg(c.parser.value(since)));
            return exit_code::kUsage;
        }
    }
    OpenDatabase open(locationOf(c, console_));
    checkSchema(open.db());
    if (!filter.officer.isEmpty() && !c.parser.isSet(csv)) {
        console_.out(auditAsTable(readOfficerHistory(open.db(), filter)));
        return exit_code::kOk;
    }
    const AuditReport audit = readAudit(open.db(), filter);
    console_.out(c.parser.isSet(csv) ? auditAsCsv(audit) : auditAsTable(audit));
    return exit_code::kOk;
}

int AdminCli::lockouts(const QStringList& args) {
    Command c;
    const QCommandLineOption lift(QStringLiteral("lift"), {}, QStringLiteral("NAME"));
    c.parser.addOption(lift);
    if (auto code = parse(c, args, kLockoutsHelp, console_, 0))
        return *code;
    OpenDatabase open(locationOf(c, console_));
    checkSchema(open.db());
    if (c.parser.isSet(lift)) {
        const QString name = c.parser.value(lift).trimmed();
        if (!liftLockout(open.db(), name, actorOf(console_))) {
            console_.err(tr("%1 has no failed sign-ins to forget; nothing was "
                            "changed.\n")
                             .arg(name));
            return exit_code::kError;
        }
        console_.out(tr("The failed sign-ins of %1 are forgotten; %1 may sign in "
                        "again.\n")
                         .arg(name));
        return exit_code::kOk;
    }
    console_.out(lockoutsAsTable(readLockouts(open.db())));
    return exit_code::kOk;
}

} // namespace zavek::admin
