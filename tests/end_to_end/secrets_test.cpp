// What the server knows of other servers' passwords reaches neither its log nor a client.
#include <gtest/gtest.h>

#include "tests/support/PostgresServer.h"
#include "tests/support/RemoteAgent.h"

namespace {

using namespace CQXDB;
using namespace qxdb_test;

/// The error text of a query on one of the server's databases.
std::string ErrorOn(const QxdbServer& server, const std::string& database) {
    DBAgent agent;
    LogIn(agent, server, {}, Wide(database));
    const Answer answer = Query(agent, L"SELECT 1");
    EXPECT_NE(answer.code, 0) << database;
    EXPECT_NE(answer.text, L"") << database;
    return Utf8(answer.text);
}

TEST(Secrets, OfDatabasesStayInTheServer) {
    PostgresServer postgres;
    const std::string place = "127.0.0.1:" + std::to_string(postgres.Port()) + "/postgres";
    const std::string odbc =
        "odbc:Driver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so;Server=127.0.0.1;Port=" +
        std::to_string(postgres.Port()) + ";Database=postgres;UID=tester;PWD=";
    const std::vector<std::pair<std::string, std::string>> databases = {
        {"pg_wrong", "postgresql://tester:hidden-1@" + place},
        {"pg_option", "postgresql://tester@" + place + "?password=hidden-2"},
        {"pg_dead", "postgresql://tester:hidden-3@127.0.0.1:1/none"},
        {"pg_misspelt", "postgresql://tester:hidden-4@" + place + "?sslmode=nonsense"},
        {"pg_unknown", "postgresql://tester:hidden-5@" + place + "?sslpassward=hidden-5"},
        {"my_dead", "mysql://tester:hidden-6@127.0.0.1:1/none"},
        {"odbc_wrong", odbc + "hidden-7"},
        {"odbc_nowhere", "odbc:DSN=nowhere;UID=tester;PWD=hidden-8"},
    };
    std::vector<std::string> arguments = {"--log-level", "trace"};
    for (const auto& [name, url] : databases) {
        arguments.emplace_back("--database");
        arguments.emplace_back(name).append("=").append(url);
    }
    const QxdbServer server(QXDB_SERVER_PROGRAM, arguments);
    std::string said;
    for (const auto& [name, url] : databases) {
        said += ErrorOn(server, name) + "\n";
    }
    said += server.Log();
    EXPECT_EQ(said.find("hidden"), std::string::npos) << said;
    EXPECT_NE(said.find("password authentication failed"), std::string::npos) << said;
}

}  // namespace
