/*
 * Translates between three ways of naming a socket failure: Qt's error enums, reduced Winsock
 * codes and readable text. The two mapping functions pick a code from the named constants with a
 * switch, and that code can go straight to GetWinsockErrorText, which looks it up in one constant
 * table. A Qt error without a counterpart becomes 0, which the table leaves out on purpose, so the
 * lookup ends in its fallback text. Nothing is stored between calls.
 */
#include "WinsockErrors.h"

#include <array>

namespace {

// One table entry. The pointers refer to string literals, so the rows own nothing and the whole
// table can be a compile-time constant.
struct WinsockRow {
    // Must be unique, since the lookup stops at the first match. The array length must also equal
    // the number of rows: a row taken out without lowering 51 would leave a zero-filled last
    // entry, whose key 0 would then match the code that stands for errors without a counterpart.
    int key;
    const char* name;
    const char* text;
};

// Keys are the Winsock error numbers less 10000.
constexpr std::array<WinsockRow, 51> kWinsockRows{{
    {4, "WSAEINTR", "Interrupted system call"},
    {9, "WSAEBADF", "Bad file number"},
    {13, "WSAEACCES", "Permission denied"},
    {14, "WSAEFAULT", "Bad address"},
    {22, "WSAEINVAL", "Invalid argument"},
    {24, "WSAEMFILE", "Too many open files"},
    {35, "WSAEWOULDBLOCK", "Operation would block"},
    {36, "WSAEINPROGRESS", "Operation now in progress"},
    {37, "WSAEALREADY", "Operation already in progress"},
    {38, "WSAENOTSOCK", "Socket operation on non-socket"},
    {39, "WSAEDESTADDRREQ", "Destination address required"},
    {40, "WSAEMSGSIZE", "Message too long"},
    {41, "WSAEPROTOTYPE", "Protocol wrong type for socket"},
    {42, "WSAENOPROTOOPT", "Bad protocol option"},
    {43, "WSAEPROTONOSUPPORT", "Protocol not supported"},
    {44, "WSAESOCKTNOSUPPORT", "Socket type not supported"},
    {45, "WSAEOPNOTSUPP", "Operation not supported on socket"},
    {46, "WSAEPFNOSUPPORT", "Protocol family not supported"},
    {47, "WSAEAFNOSUPPORT", "Address family not supported by protocol family"},
    {48, "WSAEADDRINUSE", "Address already in use"},
    {49, "WSAEADDRNOTAVAIL", "Can't assign requested address"},
    {50, "WSAENETDOWN", "Network is down"},
    {51, "WSAENETUNREACH", "Network is unreachable"},
    {52, "WSAENETRESET", "Net dropped connection or reset"},
    {53, "WSAECONNABORTED", "Software caused connection abort"},
    {54, "WSAECONNRESET", "Connection reset by peer"},
    {55, "WSAENOBUFS", "No buffer space available"},
    {56, "WSAEISCONN", "Socket is already connected"},
    {57, "WSAENOTCONN", "Socket is not connected"},
    {58, "WSAESHUTDOWN", "Can't send after socket shutdown"},
    {59, "WSAETOOMANYREFS", "Too many references, can't splice"},
    {60, "WSAETIMEDOUT", "Connection timed out"},
    {61, "WSAECONNREFUSED", "Connection refused"},
    {62, "WSAELOOP", "Too many levels of symbolic links"},
    {63, "WSAENAMETOOLONG", "File name too long"},
    {64, "WSAEHOSTDOWN", "Host is down"},
    {65, "WSAEHOSTUNREACH", "No Route to Host"},
    {66, "WSAENOTEMPTY", "Directory not empty"},
    {67, "WSAEPROCLIM", "Too many processes"},
    {68, "WSAEUSERS", "Too many users"},
    {69, "WSAEDQUOT", "Disc Quota Exceeded"},
    {70, "WSAESTALE", "Stale NFS file handle"},
    {71, "WSAEREMOTE", "Too many levels of remote in path"},
    {91, "WSASYSNOTREADY", "Network SubSystem is unavailable"},
    {92, "WSAVERNOTSUPPORTED", "WINSOCK DLL Version out of range"},
    {93, "WSANOTINITIALISED", "Successful WSASTARTUP not yet performed"},
    {1001, "WSAHOST_NOT_FOUND", "Host not found"},
    {1002, "WSATRY_AGAIN", "Non-Authoritative Host not found"},
    {1003, "WSANO_RECOVERY", "Non-Recoverable errors: FORMERR, REFUSED, NOTIMP"},
    {1004, "WSANO_DATA or WSANO_ADDRESS",
     "Valid name, no data record of requested type *OR* No address, look for MX record"},
    {WinsockNoError, "WSABASEERR", "No Error"},
}};

// Winsock numbers less 10000, named for readability below.
constexpr int kWSAEINTR = 4;
// Each of these constants needs a row with the same key in the table, or the mapped error would
// show as unknown. Example: Winsock's 10013 less 10000 is 13, the key of the "Permission denied"
// row.
constexpr int kWSAEACCES = 13;
constexpr int kWSAEINVAL = 22;
constexpr int kWSAEWOULDBLOCK = 35;
constexpr int kWSAEALREADY = 37;
constexpr int kWSAEMSGSIZE = 40;
constexpr int kWSAEOPNOTSUPP = 45;
constexpr int kWSAEADDRINUSE = 48;
constexpr int kWSAEADDRNOTAVAIL = 49;
constexpr int kWSAENETDOWN = 50;
constexpr int kWSAECONNRESET = 54;
constexpr int kWSAENOBUFS = 55;
constexpr int kWSAETIMEDOUT = 60;
constexpr int kWSAECONNREFUSED = 61;
// Name lookup errors start at 11001 in Winsock, so they stay above 1000 after the subtraction.
constexpr int kWSAHOST_NOT_FOUND = 1001;

} // namespace

// Walks the table from the top and compares keys exactly. 60 gives "WSAETIMEDOUT" and "Connection
// timed out"; 10060 equals no key and falls through to the end.
QString GetWinsockErrorText(int error, QString& name) {
    for (const auto& row : kWinsockRows) {
        if (row.key == error) {
            name = QString::fromLatin1(row.name);
            return QString::fromLatin1(row.text);
        }
    }
    // Cleared so that a variable reused from an earlier call does not keep that call's name.
    name.clear();
    return QStringLiteral("Unknown Error");
}

// A failure at the proxy gets the same code as the same failure at the server, so the result does
// not tell which of the two was at fault.
int WSAErrorFromNetworkError(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::NoError:
        return WinsockNoError;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        return kWSAECONNREFUSED;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return kWSAECONNRESET;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return kWSAHOST_NOT_FOUND;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return kWSAETIMEDOUT;
    case QNetworkReply::OperationCanceledError:
        // abort() is the cancelling of a pending call.
        return kWSAEINTR;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return kWSAENETDOWN;
    // Also catches UnknownNetworkError and values that Qt may add later. The result differs from
    // WinsockNoError, so a caller that compares with that constant still sees a failure.
    default:
        return 0;
    }
}

// The socket version of the mapping above. QAbstractSocket's enum has no value for success, so
// WinsockNoError is not among the results; call this only once an error has been reported.
int WSAErrorFromSocketError(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionRefusedError:
        return kWSAECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::ProxyConnectionClosedError:
        return kWSAECONNRESET;
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::ProxyNotFoundError:
        return kWSAHOST_NOT_FOUND;
    // A refused right to open the socket is a matter of permission, hence 13 and not one of the
    // connection codes.
    case QAbstractSocket::SocketAccessError:
        return kWSAEACCES;
    case QAbstractSocket::SocketResourceError:
        return kWSAENOBUFS;
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return kWSAETIMEDOUT;
    case QAbstractSocket::DatagramTooLargeError:
        return kWSAEMSGSIZE;
    case QAbstractSocket::NetworkError:
        return kWSAENETDOWN;
    case QAbstractSocket::AddressInUseError:
        return kWSAEADDRINUSE;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return kWSAEADDRNOTAVAIL;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return kWSAEOPNOTSUPP;
    // The earlier operation is still running in the background, so the code is 37 (already in
    // progress) and not 22, which OperationError gets below.
    case QAbstractSocket::UnfinishedSocketOperationError:
        return kWSAEALREADY;
    case QAbstractSocket::OperationError:
        return kWSAEINVAL;
    // Both sides of this pair mean that the call may succeed when it is tried again later.
    case QAbstractSocket::TemporaryError:
        return kWSAEWOULDBLOCK;
    // TLS errors, proxy protocol and proxy authentication errors and UnknownSocketError end here,
    // and their text is therefore "Unknown Error".
    default:
        return 0;
    }
}
