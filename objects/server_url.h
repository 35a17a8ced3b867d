// URLs of databases on a server: "scheme://user:password@host:port/database?key=value&...".
#pragma once

#include <string>

#include <qxdb/QXDataSource.h>

namespace CQXDB {

/// Why a URL can't be used, for people. Never repeats the login.
struct UrlRefused {
    std::wstring reason;
};

/// Throws UrlRefused, or a Poco::Exception whose text doesn't hold the login either.
QXDataSource FromServerUrl(std::string url, CQXDB_DSType_ENUM type);

/// Percent escapes resolved; Poco::Exception for a broken one.
std::string UrlUnescaped(const std::string& text);

}  // namespace CQXDB
