#pragma once

#include <QAbstractSocket>
#include <QNetworkReply>
#include <QString>

// Socket errors travel as the Winsock error number less 10000, the way the HTTP client
// control's WSAError event has always delivered them: 60 is WSAETIMEDOUT, 1001 is
// WSAHOST_NOT_FOUND, and -10000 stands for "no error".

// The code that means "no error" (WSABASEERR less 10000).
inline constexpr int WinsockNoError = -10000;

// Returns the error's short English text and writes its symbolic name into name. A number
// without a row (0, or a Winsock number from which 10000 was not taken) gives an empty name
// and "Unknown Error".
QString GetWinsockErrorText(int error, QString& name);

// The code above that is nearest to a Qt network error, so that the HTTP client control can
// raise WSAError the way its callers expect. NoError gives WinsockNoError. An error with no
// socket counterpart (HTTP status, protocol, content, TLS or proxy-authentication errors)
// gives 0, which has no row ("Unknown Error"): such errors are not socket errors and the
// control need not raise WSAError for them.
int WSAErrorFromNetworkError(QNetworkReply::NetworkError error);
int WSAErrorFromSocketError(QAbstractSocket::SocketError error);
