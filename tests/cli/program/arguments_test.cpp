#include <gtest/gtest.h>

#include "cli/address.h"
#include "cli/batch_error.h"
#include "cli/exit_status.h"
#include "cli/parameters.h"
#include "cli/program/options.h"

namespace CQXCLI {
namespace {

using CQXDB::QXValue;

template <typename Call>
std::string UsageErrorOf(const Call& call) {
    try {
        call();
    } catch (const CliError& error) {
        EXPECT_EQ(error.Status(), kWrongUsage);
        return error.what();
    }
    return "no error";
}

TEST(ParseParameter, TakesPlainNumbersAndTexts) {
    EXPECT_EQ(ParseParameter("5"), QXValue::Int64(5));
    EXPECT_EQ(ParseParameter("-0.250"), QXValue::Decimal("-0.250"));
    EXPECT_EQ(ParseParameter("18446744073709551616"), QXValue::Decimal("18446744073709551616"));
    for (const char* text :
         {"007", "+5", "1e5", ".5", "5.", "-", "", "0x10", "http://a", "1.2.3"}) {
        EXPECT_EQ(ParseParameter(text), QXValue::TextUtf8(text)) << text;
    }
    EXPECT_TRUE(ParseParameter("null").IsNull());
}

TEST(ParseParameter, TakesNamedTypes) {
    EXPECT_EQ(ParseParameter("text:5"), QXValue::TextUtf8("5"));
    EXPECT_EQ(ParseParameter("text:"), QXValue::TextUtf8(""));
    EXPECT_EQ(ParseParameter("int:-7"), QXValue::Int64(-7));
    EXPECT_EQ(ParseParameter("double:1e3"), QXValue::Double(1000));
    EXPECT_EQ(ParseParameter("decimal:007.10"), QXValue::Decimal("007.10"));
    EXPECT_EQ(ParseParameter("bool:f"), QXValue::Bool(false));
    EXPECT_EQ(ParseParameter("date:1970-01-02"), QXValue::Date(1));
    EXPECT_EQ(ParseParameter("time:00:00:01"), QXValue::Time(1000000));
    EXPECT_EQ(ParseParameter("timestamp:1970-01-01 00:00:00.5"), QXValue::Timestamp(500000));
    EXPECT_EQ(ParseParameter("blob:00Ff"), QXValue::Blob("\0\xff", 2));
    EXPECT_EQ(ParseParameter("blob:\\x"), QXValue::Blob("", 0));
    for (const char* text : {"int:5x", "int:9223372036854775808", "double:", "decimal:1e5",
                             "decimal:.", "bool:yes", "date:2026-02-30", "blob:0", "blob:0g"}) {
        EXPECT_NE(UsageErrorOf([&] { ParseParameter(text); }), "no error") << text;
    }
}

TEST(ParseServer, TakesNamesAndNumbers) {
    EXPECT_EQ(ParseServer("db.example").port, 7777);
    EXPECT_EQ(ParseServer("db.example:9000").host, "db.example");
    EXPECT_EQ(ParseServer("[::1]:9000").host, "::1");
    EXPECT_EQ(ParseServer("[::1]").port, 7777);
    for (const char* text :
         {"", ":9000", "a:0", "a:65536", "a:b", "a:", "::1", "[::1", "[::1]9", "[]:1"}) {
        EXPECT_NE(UsageErrorOf([&] { ParseServer(text); }), "no error") << text;
    }
}

TEST(ParseProxy, ReadsCredentialsAndKeepsThemOutOfErrors) {
    const CQXDB::QXProxyInfo proxy = ParseProxy("socks5://us%3Aer:p%40ss:x@[::1]:1081");
    EXPECT_EQ(proxy.kind, CQXDB::QXPROXY_SOCKS5);
    EXPECT_EQ(proxy.user, L"us:er");
    EXPECT_EQ(proxy.password, L"p@ss:x");
    EXPECT_EQ(proxy.host, L"::1");
    EXPECT_EQ(proxy.port, 1081);
    EXPECT_EQ(ParseProxy("socks4://h").port, 1080);
    EXPECT_EQ(ParseProxy("").kind, CQXDB::QXPROXY_NONE);
    for (const char* text : {"http://u:secret@h", "ftp://u:secret@h:1", "socks4://u:secret@",
                             "http://u:secret@h:99999", "u:secret@h"}) {
        const std::string error = UsageErrorOf([&] { ParseProxy(text); });
        EXPECT_NE(error, "no error") << text;
        EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    }
}

TEST(ParseOptions, TakesAServersUrl) {
    const auto parse = [](std::vector<std::string> arguments) {
        return program::ParseOptions(std::move(arguments)).connection;
    };
    ConnectionOptions all = parse({"--db", "qxdbs://a%40b:p%2Fw@[::1]:9000/ma%20in"});
    EXPECT_EQ(all.url, "");
    EXPECT_EQ(all.server, "[::1]:9000");
    EXPECT_EQ(all.user, "a@b");
    EXPECT_EQ(all.password, "p/w");
    EXPECT_EQ(all.database, "ma in");
    EXPECT_TRUE(all.tls.Wanted());
    all = parse(
        {"--server", "qxdb://ada:secret@db.example/main", "--user", "bob", "--database", "other"});
    EXPECT_EQ(all.server, "db.example");
    EXPECT_EQ(all.user, "bob");
    EXPECT_EQ(all.password, "") << "is ada's";
    EXPECT_EQ(all.database, "other");
    EXPECT_FALSE(all.tls.Wanted());
    EXPECT_TRUE(parse({"--db", "qxdb://a@h", "--tls-ca", "ca.pem"}).tls.Wanted());
    for (const char* url : {"qxdb://", "qxdbs://ada:secret@", "qxdb://ada:secret@h/a/b",
                            "qxdb://ada:secret@h/a?b", "qxdb://ada:secret@h:99999", "qxdb://h"}) {
        const std::string error = UsageErrorOf([&] { parse({"--db", url}); });
        EXPECT_NE(error, "no error") << url;
        EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    }
}

TEST(ParseOptions, KeepsScriptsInTheirOrder) {
    const program::Options options = program::ParseOptions(
        {"--db", "sqlite:x", "-c", "A", "-f", "b.sql", "-c", "C", "--page-size", "5"});
    ASSERT_EQ(options.inputs.size(), 3U);
    EXPECT_EQ(options.inputs[0].text, "A");
    EXPECT_TRUE(options.inputs[1].isFile);
    EXPECT_EQ(options.inputs[2].text, "C");
    EXPECT_EQ(options.run.pageSize, 5);
    EXPECT_EQ(options.export_.pageSize, 5);
}

TEST(ParseOptions, TakesSubcommandsWithOptionsBehindThem) {
    const program::Options options =
        program::ParseOptions({"export", "SELECT ?", "-", "--db", "sqlite:x", "--param", "-5",
                               "--format", "json", "--no-header"});
    EXPECT_EQ(options.task, program::Options::Task::Export);
    EXPECT_EQ(options.export_.parameters.at(0), QXValue::Int64(-5));
    EXPECT_EQ(options.export_.format, output::Format::Json);
    EXPECT_FALSE(options.export_.header);
    EXPECT_EQ(options.export_.pageSize, -1) << "as many as suit";
}

TEST(ParseOptions, RefusesWhatMakesNoSense) {
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {"--db", "sqlite:x", "--server", "h", "--user", "u"},
        {"--server", "h"},
        {"--db", "sqlite:x", "--user", "u"},
        {"--db", "sqlite:x", "--timeout", "5"},
        {"--db", "sqlite:x", "--tls-ca", "ca.pem"},
        {"--db", "qxdb://u@h", "--server", "h"},
        {"--db", "qxdb://u@h", "--tls-min-version", "1.1"},
        {"--db", "sqlite:x", "-c", "A", "-c", "B", "--param", "1"},
        {"--db", "sqlite:x", "--param", "1"},
        {"--db", "sqlite:x", "ping", "-c", "A"},
        {"--db", "sqlite:x", "ping", "import", "f", "t"},
        {"--db", "sqlite:x", "import", "f"},
        {"--db", "sqlite:x", "--format", "xml"},
        {"--db", "sqlite:x", "--page", "0"},
        {"--db", "sqlite:x", "export", "A", "f", "--format", "table"},
    };
    for (const auto& arguments : wrong) {
        EXPECT_NE(UsageErrorOf([&] { program::ParseOptions(arguments); }), "no error")
            << testing::PrintToString(arguments);
    }
}

TEST(ReadBatchError, FindsTheCommandAtTheEndOfTheText) {
    const BatchError error = ReadBatchError({19, "UNIQUE (command 1 of 9) (command 3 of 10)"}, 10);
    EXPECT_EQ(error.index, 2U);
    EXPECT_EQ(error.text, "error 19: UNIQUE (command 1 of 9)");
    EXPECT_EQ(ReadBatchError({1, "anything"}, 1).index, 0U) << "there is no other";
    for (const char* text :
         {"no", "a (command 3 of 9)", "a (command 0 of 10)", "a (command 11 of 10)",
          "a (command x of 10)", "a (command 3 of 10) then"}) {
        EXPECT_EQ(ReadBatchError({1, text}, 10).index, 10U) << text;
    }
}

}  // namespace
}  // namespace CQXCLI
