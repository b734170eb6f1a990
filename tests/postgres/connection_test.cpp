#include "backend/database.h"
#include "backend/schema.h"
#include "common/failure.h"
#include "tests/postgres/test_database.h"

#include <QSqlDatabase>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zavek::testing {
namespace {

// What openDatabase says when it refuses; empty when it opened.
QString refusal(const QString& location) {
    const QString name =
        QStringLiteral("bad-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString text;
    try {
        backend::openDatabase(location, name);
    } catch (const Failure& f) {
        text = f.description();
    }
    backend::closeDatabase(name);
    return text;
}

// A loopback port nothing listens on: bound once to learn a free one, then released.
quint16 closedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

void expectOneSentence(const QString& text) {
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains(u'\n')) << text.toStdString();
    EXPECT_TRUE(text.endsWith(u'.')) << text.toStdString();
}

TEST(PostgresLocation, AMalformedUrlSaysHowToWriteIt) {
    for (const char* bad :
         {"postgresql://", "postgresql://user@/zavek", "postgresql://host:5432"}) {
        const QString text = refusal(QString::fromLatin1(bad));
        EXPECT_TRUE(
            text.contains(QStringLiteral("postgresql://user[:password]@host[:port]/dbname")))
            << bad << ": " << text.toStdString();
        expectOneSentence(text);
    }
}

TEST(PostgresLocation, AnUnreachablePortSaysToCheckTheServer) {
    const quint16 port = closedPort();
    ASSERT_NE(port, 0);
    const QString text = refusal(QStringLiteral("postgresql://zavek@127.0.0.1:%1/zavek").arg(port));
    EXPECT_TRUE(text.contains(QStringLiteral("127.0.0.1:%1 cannot be reached").arg(port)))
        << text.toStdString();
    expectOneSentence(text);
}

class PostgresCredentials : public ::testing::Test {
protected:
    TestDatabase database{Engine::Postgres};
    QString role = QStringLiteral("zt_role_") + QUuid::createUuid().toString(QUuid::Id128).left(12);

    void TearDown() override {
        if (!database.skipped())
            onPostgresServer(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
    }
    QString withUser(const QString& user, const QString& password) const {
        QUrl url(database.location());
        url.setUserName(user);
        url.setPassword(password);
        return url.toString();
    }
};

TEST_F(PostgresCredentials, AWrongPasswordSaysToCheckTheCredentials) {
    ZAVEK_REQUIRE_DATABASE(database);
    // The role and its password are fixed names of this test, not values from outside.
    ASSERT_EQ(onPostgresServer(
                  QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'right-password'").arg(role)),
              QString());
    EXPECT_EQ(refusal(withUser(role, QStringLiteral("right-password"))), QString());
    const QString text = refusal(withUser(role, QStringLiteral("wrong-password")));
    EXPECT_TRUE(text.contains(QStringLiteral("check the user name and password")))
        << text.toStdString();
    expectOneSentence(text);
}

TEST_F(PostgresCredentials, AMissingDatabaseSaysToCreateIt) {
    ZAVEK_REQUIRE_DATABASE(database);
    QUrl url(database.location());
    url.setPath(QStringLiteral("/no_such_database"));
    const QString text = refusal(url.toString());
    EXPECT_TRUE(text.contains(QStringLiteral("no database \"no_such_database\"")))
        << text.toStdString();
    expectOneSentence(text);
}

} // namespace
} // namespace zavek::testing
