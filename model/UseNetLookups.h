#pragma once
#include <QString>

// The server and group lookups of the shared news routines. Each reads the
// catalogue as it is at that moment and caches nothing; names compare without
// regard to letter case, ids and numbers exactly, and none looks at
// NewsServers.Disabled. No row, an empty value, a value that does not convert
// or a failing query gives the default ("", 0 or false), never an error.
namespace UseNetModule {

// GroupHeaders.ArticleSize of that header; articleNumber is decimal digits.
qint32 GetArticleSize(qint32 NewsServerID, qint32 NewsGroupID, const QString& articleNumber);

// NewsServers.NewsServerID of the server of that name; 0: none.
qint32 GetNewsServerID(const QString& serverName);

// NewsGroups.NewsGroupID of the group of that name on that server; 0: none.
qint32 GetNewsGroupID(const QString& groupName, qint32 NewsServerID);

// NewsGroups.NewsGroup of the group with that id.
QString GetNewsGroupName(qint32 NewsGroupID);

// NewsServers.NewsServer (the host name) of the server with that id.
QString GetNewsServerName(qint32 NewsServerID);

QString GetServerUserName(qint32 NewsServerID);

// The stored password turned back into plain text.
QString GetServerPassword(qint32 NewsServerID);

// The stored port; 0 when none is stored or it is not 1 to 65535.
quint16 GetServerPort(qint32 NewsServerID);

// NewsServers.UseTLS: connections to the server are encrypted from their start.
bool ServerUsesTLS(qint32 NewsServerID);

bool ServerRequiresLogon(qint32 NewsServerID);

// Makes a group that the server announced as new known on that server: copies
// the NewNewsGroups row of that name into NewsGroups unless the server already
// has a group of that name. The NewNewsGroups row stays.
void AddNewNewsGroup(qint32 NewsServerID, const QString& groupName);

} // namespace UseNetModule
