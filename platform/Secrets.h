#pragma once
#include <QString>

// Passwords kept in the catalogue are stored protected: sealed with a key of
// the user's own (a file readable only by the user, beside the settings) and
// written as "v1:" followed by base64. A stored value without that prefix is
// taken as it stands, so values written before protection still work.
namespace Secrets {
QString Protect(const QString& plain);
QString Unprotect(const QString& stored);
bool IsProtected(const QString& stored);
QString KeyFilePath();
} // namespace Secrets
