// The description of a database: which kind it is, where it is, how to log in to it.
#pragma once

#include <cstdint>
#include <string>

#include <qxdb/QXEnums.h>
#include <qxdb/QXIOBase.h>

namespace CQXDB {

/// A default-constructed data source is an embedded SQLite database without a path.
class QXDB_OBJECTS_API QXDataSource : public CQXBASE::QXIOBase {
  public:
    std::wstring name;  ///< free text for the application
    CQXDB_DSType_ENUM type = CQXDB_DS_EMBEDDED;
    std::wstring server;    ///< host name or address; empty: the local machine
    std::int32_t port = 0;  ///< 0: the database's usual port
    std::wstring database;  ///< database name; for SQLite the file path or ":memory:"
    std::wstring user;
    std::wstring password;
    bool trusted = false;  ///< log in as the operating system's user, without user and password
    /// "key=value;key=value" for the connector, always UTF-8: here, on the wire and at the
    /// database, whatever code pages the two ends have. Bytes that are no UTF-8 are refused when
    /// the database is opened.
    std::string options;
    std::int32_t version = 1;
    CQXDB_DriverType_ENUM driver = CQXDB_DRIVER_DEFAULT;
    std::wstring driverName;        ///< ODBC driver name, for "Driver={...}"
    std::wstring dsn;               ///< ODBC data source name
    std::wstring connectionString;  ///< whole connection string; replaces everything else for ODBC
    std::wstring extra;             ///< appended to a connection string that the adapter builds

    /// Sets the description and keeps the driver members as they are. A port beyond 32 bits becomes
    /// the outermost number of them, which is no port either and is refused on connecting.
    /// `newOptions` is narrow text in this process's active ANSI code page (UTF-8 on Linux), up to
    /// its first NUL; the member `options` gets it as UTF-8. Text that this code page lacks goes
    /// straight into the member.
    void init(const std::wstring& newName, CQXDB_DSType_ENUM newType, const std::wstring& newServer,
              long newPort, const std::wstring& newDatabase, const std::wstring& newUser,
              const std::wstring& newPassword, bool newTrusted, const std::string& newOptions,
              int newVersion);
    /// Sets the driver members and keeps the rest as it is.
    void initDriver(CQXDB_DriverType_ENUM newDriver, const std::wstring& newDriverName,
                    const std::wstring& newDsn, const std::wstring& newConnectionString,
                    const std::wstring& newExtra);

    /// Reads a database URL into `out`, whose other members take their defaults:
    /// - "sqlite:PATH" and "sqlite::memory:", the path as it stands, and "sqlite:///PATH" with
    /// percent
    ///   escapes: an embedded data source;
    /// - "postgresql://user:password@host:port/database?key=value&...", also with mysql, mariadb,
    ///   sqlserver or oracle in front. Every part but the host may be missing, the host too behind
    ///   "///". Percent escapes are resolved; the last "@" before the path ends the password;
    /// - "odbc:DSN" or "odbc:key=value;...", as they stand.
    /// Returns false, with a sentence for people that never repeats a password in `error` and `out`
    /// as it was, for anything else.
    static bool FromUrl(const std::wstring& url, QXDataSource& out, std::wstring& error);

    int toCDR(ACE_OutputCDR& out) const override;
    int fromCDR(ACE_InputCDR& in) override;
    std::size_t size() override;
};

}  // namespace CQXDB
