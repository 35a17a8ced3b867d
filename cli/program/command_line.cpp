#include "cli/program/command_line.h"

#include <algorithm>
#include <memory>

#include "cli/exit_status.h"

namespace CQXCLI::program {

namespace {

constexpr const char* kFooter =
    "\nWithout a subcommand, qxdb runs the statements of -c and -f, or those on standard\n"
    "input; at a terminal it asks for them. \"qxdb SUBCOMMAND --help\" tells about that one.\n"
    "\nExit status: 0 done, 1 a statement failed, 2 wrong usage, 3 no connection or refused\n"
    "login.\n";

constexpr int kLargestNumber = 2147483647;
constexpr int kLongestTimeout = 86400;  ///< seconds

/// Shows an option with the name of its value and nothing else.
class PlainFormatter : public CLI::Formatter {
  public:
    std::string make_option_opts(const CLI::Option* option) const override {
        const std::string type = option->get_type_size() == 0 ? "" : option->get_type_name();
        return type.empty() ? "" : ' ' + type;
    }
};

// Validators whose own description stays out of the help.
CLI::Validator OneOf(const std::vector<std::string>& names) {
    return CLI::IsMember(names).description("");
}
CLI::Validator InRange(int least, int most) {
    return CLI::Range(least, most).description("");
}

/// Puts the options added since the last call under a heading of their own.
void Group(CLI::App& app, const std::string& heading) {
    for (CLI::Option* option : app.get_options()) {
        const bool common = option->check_lname("help") || option->check_lname("version");
        if (option->get_group() == "Options" && !common) {
            option->group(heading);
        }
    }
}

}  // namespace

void RefuseUsage(const std::string& what) {
    throw CliError(kWrongUsage, what + "\nqxdb --help tells how it is used");
}

CommandLine::CommandLine(Options& options, WrittenOptions& written)
    : app_("Runs SQL on a database, or through an application server.", "qxdb"), written_(written) {
    const auto formatter = std::make_shared<PlainFormatter>();
    formatter->column_width(28);
    app_.formatter(formatter);
    app_.set_help_flag("-h,--help", "Show this help");
    app_.set_version_flag("--version", "qxdb " QXDB_VERSION)->description("Show the version");
    app_.footer(kFooter);
    app_.require_subcommand(0, 1);
    AddConnection(options.connection);
    Group(app_, "Connection");
    AddTls(options.connection.tls);
    Group(app_, "TLS to the server");
    AddStatements(options.run);
    Group(app_, "Statements");
    AddOutput(options.run);
    Group(app_, "Output");
    ping_ = app_.add_subcommand("ping", "Tell whether the database or server answers");
    ping_->fallthrough();
    AddImport(options.import);
    AddExport(options.export_);
}

void CommandLine::AddConnection(ConnectionOptions& to) {
    app_.add_option("--db", to.url,
                    "Work on this database: sqlite:PATH, odbc:DSN,\n"
                    "odbc:KEY=VALUE;... or postgresql://, mysql://,\nmariadb://, sqlserver:// or "
                    "oracle://\nUSER[:PASSWORD]@HOST[:PORT]/DATABASE; or on a server:\n"
                    "qxdb:// (with TLS qxdbs://)\nUSER@HOST[:PORT][/DATABASE]")
        ->type_name("URL");
    app_.add_option("--server", to.server, "Work on an application server (port 7777)")
        ->type_name("HOST[:PORT]");
    app_.add_option("--user", to.user, "User to log in there as")->type_name("NAME");
    app_.add_option("--database", to.database, "Database there, or instead of the URL's")
        ->type_name("NAME");
    app_.add_option("--password-file", to.passwordFile,
                    "Its first line is the password; without it, the\nvariable QXDB_PASSWORD "
                    "or the terminal is asked")
        ->type_name("FILE");
    app_.add_flag("-W,--ask-password", to.askPassword, "Ask for the database's password");
    app_.add_option("--proxy", to.proxy,
                    "Way to the server: http://, socks4:// or socks5://\n[USER:PASSWORD@]"
                    "HOST:PORT (variable QXDB_PROXY)")
        ->type_name("URL")
        ->envname("QXDB_PROXY");
    app_.add_option("--timeout", to.timeout,
                    "Give up when the server is silent for so long (0:\nnever; login, ping and "
                    "logout: 60, statements: 0)")
        ->type_name("SECONDS")
        ->check(InRange(0, kLongestTimeout));
    app_.add_option("--max-reply", to.maxReply,
                    "Largest reply to take from the server (1024; 0:\nany)")
        ->type_name("MIB")
        ->check(InRange(0, kLargestNumber));
    app_.add_option("--dialect", to.dialect,
                    "How a database behind ODBC writes SQL: sqlite,\npostgresql, mysql, "
                    "sqlserver, oracle or other")
        ->type_name("NAME")
        ->check(OneOf({"sqlite", "postgresql", "mysql", "sqlserver", "oracle", "other"}));
}

void CommandLine::AddTls(TlsOptions& to) {
    app_.add_flag("--tls", to.on,
                  "Protect the connection; each option below does, too\n(variable QXDB_TLS=1)");
    app_.add_option("--tls-ca", to.caFile,
                    "Certificates of those whom to trust; without it,\nthe system's "
                    "(QXDB_TLS_CA)")
        ->type_name("FILE");
    app_.add_option("--tls-cert", to.certificateFile,
                    "Certificate to show to the server\n(QXDB_TLS_CERT)")
        ->type_name("FILE");
    app_.add_option("--tls-key", to.keyFile, "Its key, if not in the same file (QXDB_TLS_KEY)")
        ->type_name("FILE");
    app_.add_option("--tls-name", to.serverName,
                    "Name that the server's certificate must be for\n(the host; QXDB_TLS_NAME)")
        ->type_name("NAME");
    app_.add_option("--tls-min-version", to.oldestVersion, "Oldest version: 1.2 or 1.3 (1.3)")
        ->type_name("VERSION")
        ->check(OneOf({"1.2", "1.3"}));
    app_.add_flag("--tls-trust-any-server", to.trustAnyServer,
                  "Verify no certificate: whoever stands between can\nread everything");
}

void CommandLine::AddStatements(script::RunOptions& to) {
    app_.add_option("-c,--command", written_.commands, "Run these statements; may be given again")
        ->type_name("SQL")
        ->allow_extra_args(false);
    app_.add_option("-f,--file", written_.files,
                    "Run the statements of a file (\"-\": standard\ninput); may be given again")
        ->type_name("FILE")
        ->allow_extra_args(false);
    app_.add_option("--param", written_.parameters,
                    "Value of the next \"?\" of the statement: null,\nTYPE:VALUE (int, double, "
                    "decimal, bool, text,\ndate, time, timestamp, blob), or a plain number\nor "
                    "text")
        ->type_name("VALUE")
        ->allow_extra_args(false);
    app_.add_flag("-1,--transaction", to.oneTransaction, "Run each script as one transaction");
    app_.add_flag("-k,--keep-going", to.keepGoing, "Go on after a failed statement");
    app_.add_flag("--timing", to.timing, "Tell how long each statement takes");
}

void CommandLine::AddOutput(script::RunOptions& to) {
    app_.add_option("--format", written_.format,
                    "Write results as table, csv, tsv, json or\nvertical (table; export: csv)")
        ->type_name("NAME")
        ->check(OneOf({"table", "csv", "tsv", "json", "vertical"}));
    app_.add_flag("--no-header", written_.noHeader, "No line of column names in csv and tsv");
    app_.add_option("--page-size", written_.pageSize, "Fetch so many rows at once (0: all)")
        ->type_name("ROWS")
        ->check(InRange(0, kLargestNumber));
    app_.add_option("--page", to.page, "Which page of --page-size rows to fetch (1)")
        ->type_name("NUMBER")
        ->check(InRange(1, kLargestNumber));
}

void CommandLine::AddImport(transfer::ImportOptions& to) {
    import_ = app_.add_subcommand("import", "Read the rows of a CSV file into a table");
    import_->fallthrough();
    import_->add_option("FILE", to.file, "CSV file (\"-\": standard input)")->required();
    import_->add_option("TABLE", to.table, "Table, or SCHEMA.TABLE")->required();
    import_->add_option("--batch", to.batchRows, "Rows stored in one transaction (5000)")
        ->type_name("ROWS")
        ->check(InRange(1, 1000000));
    import_->add_flag("--atomic", to.atomic, "All rows in one transaction, held in memory");
    import_->add_option("--from-line", to.fromLine, "Pass over the rows before this line")
        ->type_name("LINE")
        ->check(InRange(1, kLargestNumber));
    import_->footer(
        "\n--no-header: the first line holds values, in the table's order of columns.\n");
}

void CommandLine::AddExport(transfer::ExportOptions& to) {
    export_ = app_.add_subcommand("export", "Write the result of a query to a file");
    export_->fallthrough();
    export_->add_option("SQL", to.sql, "The query")->required();
    export_->add_option("FILE", to.file, "File to write (\"-\": standard output)")->required();
    export_->footer("\n--format, --no-header, --param and --page-size apply.\n");
}

void CommandLine::Parse(std::vector<std::string> arguments) {
    std::reverse(arguments.begin(), arguments.end());
    try {
        app_.parse(arguments);
    } catch (const CLI::CallForHelp&) {
        const auto chosen = app_.get_subcommands();
        throw CliError(kDone, chosen.empty() ? app_.help() : chosen[0]->help("qxdb"));
    } catch (const CLI::CallForVersion&) {
        throw CliError(kDone, "qxdb " QXDB_VERSION "\n");
    } catch (const CLI::ParseError& error) {
        RefuseUsage(error.what());
    }
}

Options::Task CommandLine::Task() const {
    if (ping_->parsed()) {
        return Options::Task::Ping;
    }
    if (import_->parsed()) {
        return Options::Task::Import;
    }
    return export_->parsed() ? Options::Task::Export : Options::Task::Run;
}

std::vector<ScriptInput> CommandLine::Inputs() const {
    std::vector<ScriptInput> inputs;
    std::size_t commands = 0;
    std::size_t files = 0;
    for (const CLI::Option* option : app_.parse_order()) {
        if (option->check_lname("command")) {
            inputs.push_back({false, written_.commands.at(commands++)});
        } else if (option->check_lname("file")) {
            inputs.push_back({true, written_.files.at(files++)});
        }
    }
    return inputs;
}

}  // namespace CQXCLI::program
