// The program as an operator runs it.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "messages/type_codes.h"
#include "tests/server/test_server.h"
#include "tests/support/Platform.h"
#include "tests/support/QxdbServer.h"

namespace qxdb_test {
namespace {

int RunServer(const std::vector<std::string>& arguments, const std::string& input,
              std::string& output) {
    ChildProcess::Options options;
    options.input = input;
    ChildProcess process(QXDB_SERVER_PROGRAM, arguments, options);
    const int status = process.Wait();
    output = process.Output() + process.Errors();
    output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());  // of a console
    return status;
}

class UserCommandTest : public testing::Test {
  protected:
    /// Exit status of "user ..." on the folder; what it wrote is in output_.
    int User(std::vector<std::string> arguments, const std::string& input = {}) {
        arguments.insert(arguments.begin(), "user");
        arguments.insert(arguments.end(), {"--data", folder_.File("data")});
        return RunServer(arguments, input, output_);
    }

    TempDir folder_;
    std::string output_;
};

TEST_F(UserCommandTest, WorkWithoutAServer) {
    EXPECT_EQ(User({"add", "ann"}, "secret\n"), 0) << output_;
    EXPECT_EQ(User({"add", "bob", "--databases", " sales,stock, "}, "hunter2\r\n"), 0) << output_;
    EXPECT_EQ(User({"list"}), 0);
    EXPECT_EQ(output_, "ann\t*\nbob\tsales,stock\n");
    EXPECT_EQ(User({"set", "bob", "--databases", "*"}), 0);
    EXPECT_EQ(User({"remove", "ann"}), 0);
    EXPECT_EQ(User({"list"}), 0);
    EXPECT_EQ(output_, "bob\t*\n");
    const std::string store = ReadFile(folder_.Path() / "data" / "accounts.db");
    EXPECT_EQ(store.find("hunter2"), std::string::npos);
}

TEST_F(UserCommandTest, SayWhatIsWrong) {
    ASSERT_EQ(User({"add", "ann"}, "secret\n"), 0);
    EXPECT_EQ(User({"add", "ann"}, "other\n"), 1);
    EXPECT_NE(output_.find("account 'ann' already"), std::string::npos);
    EXPECT_EQ(User({"passwd", "bob"}, "x\n"), 1);
    EXPECT_NE(output_.find("no account 'bob'"), std::string::npos);
    EXPECT_EQ(User({"add", "bob"}, "\n"), 1);
    EXPECT_EQ(User({"add", "bob"}, "a|~|b\n"), 1);
    EXPECT_EQ(User({"add"}), 2);
    EXPECT_EQ(User({"frobnicate"}), 2);
    EXPECT_EQ(RunServer({"user", "list"}, "", output_), 1);
    EXPECT_NE(output_.find("--data"), std::string::npos);
    for (const char* none : {"", ",", " , "}) {
        EXPECT_EQ(User({"set", "ann", "--databases", none}), 1) << none;
        EXPECT_NE(output_.find("no databases given"), std::string::npos) << output_;
        EXPECT_EQ(User({"add", "bob", "--databases", none}, "x\n"), 1) << none;
    }
    EXPECT_EQ(User({"list"}), 0);
    EXPECT_EQ(output_, "ann\t*\n");
}

TEST_F(UserCommandTest, OnlyAddMakesAFolder) {
    const std::vector<std::vector<std::string>> commands = {
        {"list"}, {"remove", "ann"}, {"passwd", "ann"}, {"set", "ann", "--databases", "*"}};
    for (const auto& each : commands) {
        EXPECT_EQ(User(each, "secret\n"), 1) << each[0];
        EXPECT_NE(output_.find(folder_.File("data")), std::string::npos) << output_;
        EXPECT_FALSE(std::filesystem::exists(folder_.File("data"))) << each[0];
    }
    std::filesystem::create_directory(folder_.File("data"));
    EXPECT_EQ(User({"list"}), 1);
    EXPECT_NE(output_.find("no accounts in"), std::string::npos) << output_;
    EXPECT_TRUE(std::filesystem::is_empty(folder_.File("data")));
}

TEST(ServerProgram, ItsLogHoldsNoSecrets) {
    QxdbServer server(QXDB_SERVER_PROGRAM, {"--log-level", "trace"});
    RawClient client(server.Port());
    client.Login(L"ada", L"correct horse battery");
    client.Execute(L"SELECT 'statement-text'");
    client.CallString(CQXBASE::kSendText, L"line one\nline two");
    client.CallString(CQXBASE::kSendText, std::wstring(1000, L'q'));
    client.CallString(CQXBASE::kLogin, L"my-own-password|~|wrong-password");
    client.CallString(CQXBASE::kLogin, L"ada|~|wrong-password");
    ASSERT_TRUE(server.Process().WaitForText("wrong password for 'ada'"));
    const std::string log = server.Log();
    EXPECT_NE(log.find("'ada' logged in from 127.0.0.1"), std::string::npos);
    EXPECT_NE(log.find("'line one\\nline two'"), std::string::npos);
    EXPECT_NE(log.find("1000 characters"), std::string::npos);
    const std::string token(client.token.begin(), client.token.end());
    for (const std::string& secret :
         {std::string("correct horse"), std::string("my-own-password"),
          std::string("wrong-password"), std::string("statement-text"), token}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in " << log;
    }
}

TEST(ServerProgram, SaysWhatKeepsItFromStarting) {
    const TempDir folder;
    const QxdbServer running(QXDB_SERVER_PROGRAM);
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--listen", running.Address()}, "can't listen"},
        {{"--listen", "nonsense"}, "no address"},
        {{"--database", "main"}, "NAME=URL"},
        {{"--database", "main=gopher://x:secret@y"}, "database 'main'"},
        {{"--database", "main=postgresql://u:the/secret@h/x"}, "database 'main'"},
        {{"--database", "main=postgresql://u:secret/@h/x"}, "database 'main'"},
        {{"--database", "a b=sqlite:x"}, "can't be a database name"},
        {{"--listen", "127.0.0.1:0", "--port-file", folder.File("missing/port")}, "port file"},
        {{"--config", folder.File("missing.toml")}, "missing.toml': No such file"},
        {{"--config", folder.Path().string()}, folder.Path().string() + "': "},
        {{"--port-file", folder.Path().string(), "--listen", "127.0.0.1:0"}, "port file"},
    };
    for (auto [arguments, text] : cases) {
        std::string output;
        arguments.insert(arguments.end(), {"--data", folder.File("data")});
        EXPECT_EQ(RunServer(arguments, "", output), 1) << text;
        EXPECT_NE(output.find(text), std::string::npos) << output;
        EXPECT_EQ(output.find("secret"), std::string::npos) << output;
    }
}

TEST(ServerProgram, SaysWhatIsWrongWithTheAccounts) {
    const TempDir folder;
    std::filesystem::create_directories(folder.Path() / "a" / "accounts.db");
    std::filesystem::create_directory(folder.Path() / "b");
    WriteFile(folder.Path() / "b" / "accounts.db", std::string(4096, 'x'));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {folder.File("a"), "accounts.db: "},
        {folder.File("b"), "accounts.db: Corrupt image: file is not a database"},
        {folder.File("b/accounts.db"), "data folder"}};
    for (const auto& [data, text] : cases) {
        std::string output;
        EXPECT_EQ(RunServer({"--data", data, "--listen", "127.0.0.1:0"}, "", output), 1) << data;
        EXPECT_NE(output.find(text), std::string::npos) << output;
        EXPECT_NE(output.find(data), std::string::npos) << output;
        EXPECT_EQ(output.find("Connection attempt"), std::string::npos) << output;
    }
}

TEST(ServerProgram, TwoKeepOutOfEachOthersFolderAndPortFile) {
    QxdbServer first(QXDB_SERVER_PROGRAM);
    const std::string folder = first.Folder().Path().string();
    const std::string port = first.Folder().File("port");
    const TempDir another;
    std::string output;
    EXPECT_EQ(RunServer({"--data", folder, "--listen", "127.0.0.1:0"}, "", output), 1);
    EXPECT_NE(output.find("another server is using the data folder '" + folder), std::string::npos)
        << output;
    EXPECT_EQ(RunServer({"--data", another.Path().string(), "--listen", "127.0.0.1:0",
                         "--port-file", port},
                        "", output),
              1);
    EXPECT_NE(output.find("another server"), std::string::npos) << output;
    EXPECT_EQ(ReadFile(port), std::to_string(first.Port()) + "\n");
    EXPECT_EQ(RunServer({"user", "list", "--data", folder}, "", output), 0) << output;
    first.Kill();
    EXPECT_TRUE(std::filesystem::exists(port));
    first.Start();
    RawClient(first.Port()).Login(L"ada", L"correct horse battery");
}

TEST(ServerProgram, IntroducesItselfAndWarns) {
    const TempDir folder;
    WriteFile(folder.Path() / "c.toml",
              "[databases]\nfar = 'postgresql://u:sesame@127.0.0.1:1/x'\n"
              "near = 'sqlite:near.db'\n");
    ChildProcess server(QXDB_SERVER_PROGRAM, {"--data", folder.File("data"), "--config",
                                              folder.File("c.toml"), "--listen", "0.0.0.0:0"});
    ASSERT_TRUE(server.WaitForText("other machines can reach 0.0.0.0:0"));
    const std::string log = server.Errors();
    const std::size_t first = log.find(", databases: far (postgresql), near (sqlite)");
    EXPECT_LT(first, log.find('\n')) << log;
    EXPECT_NE(log.find("there are no accounts"), std::string::npos) << log;
    EXPECT_EQ(log.find("holds passwords") == std::string::npos, kOnWindows) << log;
    EXPECT_EQ(log.find("sesame"), std::string::npos) << log;
}

}  // namespace
}  // namespace qxdb_test
