#pragma once
#include <QString>

// Name lookups of the shared news routines. Each reads the catalogue as it
// is at that moment; no row, an empty value or a failing query gives "".
namespace UseNetModule {

// NewsGroups.NewsGroup of the group with that id.
QString GetNewsGroupName(qint32 NewsGroupID);

// NewsServers.NewsServer (the host name) of the server with that id.
QString GetNewsServerName(qint32 NewsServerID);

} // namespace UseNetModule
