/*
 * Copies two built-in tables of dial-up texts into the global arrays RasStatusText and
 * RasErrorText, where a text is then found by plain indexing. Both arrays hold null strings until
 * LoadRasStatusTexts and LoadRasErrorTexts have run, so those calls must come before the first
 * lookup. The loaders share nothing, may run in either order and give the same result when run
 * again. No lock guards the arrays, so loading has to be over before another thread reads them.
 */
#include "RasTexts.h"

#include <array>

// Indexed by table position, not by the raw state number, so high states have to be folded down
// first: 4096 is found at 4096 - 4077 = 19 ("Interactive") and 8193 at 8193 - 8169 = 24
// ("Disconnected").
QString RasStatusText[kRasStatusTextCount];
// Indexed by the error code itself. Only 0 and 600 to 750 carry a text; a code from 1 to 599 gives
// an empty string, and one above 750 lies outside the array and must be ruled out before the
// lookup.
QString RasErrorText[kRasErrorTextCount];

namespace {
// Carrying the code with the text lets the loader place an entry by its number, so the order of
// the error table does not matter, unlike that of the status table.
struct CodeText {
    // Becomes an index into RasErrorText without a range check, so it must stay within 0 to 750; a
    // higher code needs a larger kRasErrorTextCount first.
    int code;
    // Keep to ASCII: fromLatin1 turns each byte into one character, so an accented letter saved as
    // UTF-8 would come out as two.
    const char* text;
};

// The connection states, by the number the dial-up layer reports; the
// paused states 4096-4099 sit at 19-22 and the final states 8192-8193 at 23-24.
constexpr std::array<const char*, 25> kStatusTexts = {
    "OpenPort",
    "PortOpened",
    "Connecting...",
    "DeviceConnected",
    "AllDevicesConnected",
    "Authenticating...",
    "AuthNotify",
    "AuthRetry",
    "AuthCallback",
    "AuthChangePassword",
    "AuthProject",
    "AuthLinkSpeed",
    "AuthAck",
    "ReAuthenticate",
    "Authenticating...",
    "PrepareForCallback",
    "WaitForModemReset",
    "WaitForCallback",
    "Projected",
    "Interactive",
    "RetryAuthentication",
    "CallbackSetByCaller",
    "PasswordExpired",
    "Connected",
    "Disconnected",
};

// Error codes 600-750: the remote-access error names, and plain words for
// the codes a user is most likely to meet.
constexpr std::array<CodeText, 151> kErrorTexts = {{
    {600, "PENDING"},
    {601, "ERROR_INVALID_PORT_HANDLE"},
    {602, "Port already open"},
    {603, "ERROR_BUFFER_TOO_SMALL"},
    {604, "ERROR_WRONG_INFO_SPECIFIED"},
    {605, "ERROR_CANNOT_SET_PORT_INFO"},
    {606, "ERROR_PORT_NOT_CONNECTED"},
    {607, "ERROR_EVENT_INVALID"},
    {608, "Device does not exist"},
    {609, "ERROR_DEVICETYPE_DOES_NOT_EXIST"},
    {610, "ERROR_BUFFER_INVALID"},
    {611, "ERROR_ROUTE_NOT_AVAILABLE"},
    {612, "ERROR_ROUTE_NOT_ALLOCATED"},
    {613, "ERROR_INVALID_COMPRESSION_SPECIFIED"},
    {614, "ERROR_OUT_OF_BUFFERS"},
    {615, "ERROR_PORT_NOT_FOUND"},
    {616, "ERROR_ASYNC_REQUEST_PENDING"},
    {617, "ERROR_ALREADY_DISCONNECTING"},
    {618, "ERROR_PORT_NOT_OPEN"},
    {619, "Port disconnected"},
    {620, "ERROR_NO_ENDPOINTS"},
    {621, "Can not open phonebook"},
    {622, "Can not load phonebook"},
    {623, "Can not find phonebook entry"},
    {624, "ERROR_CANNOT_WRITE_PHONEBOOK"},
    {625, "Corrupt phonebook"},
    {626, "ERROR_CANNOT_LOAD_STRING"},
    {627, "ERROR_KEY_NOT_FOUND"},
    {628, "Disconnected"},
    {629, "Disconnected by remote host"},
    {630, "Hardware failure"},
    {631, "User disconnected"},
    {632, "ERROR_INVALID_SIZE"},
    {633, "Port not available"},
    {634, "ERROR_CANNOT_PROJECT_CLIENT"},
    {635, "Unknown error"},
    {636, "ERROR_WRONG_DEVICE_ATTACHED"},
    {637, "ERROR_BAD_STRING"},
    {638, "Request Timeout"},
    {639, "ERROR_CANNOT_GET_LANA"},
    {640, "ERROR_NETBIOS_ERROR"},
    {641, "ERROR_SERVER_OUT_OF_RESOURCES"},
    {642, "ERROR_NAME_EXISTS_ON_NET"},
    {643, "ERROR_SERVER_GENERAL_NET_FAILURE"},
    {644, "WARNING_MSG_ALIAS_NOT_ADDED"},
    {645, "ERROR_AUTH_INTERNAL"},
    {646, "ERROR_RESTRICTED_LOGON_HOURS"},
    {647, "Account disabled"},
    {648, "Password expired"},
    {649, "No Dial-In permission"},
    {650, "Server not responding"},
    {651, "ERROR_FROM_DEVICE"},
    {652, "Unrecognized response"},
    {653, "ERROR_MACRO_NOT_FOUND"},
    {654, "ERROR_MACRO_NOT_DEFINED"},
    {655, "ERROR_MESSAGE_MACRO_NOT_FOUND"},
    {656, "ERROR_DEFAULTOFF_MACRO_NOT_FOUND"},
    {657, "ERROR_FILE_COULD_NOT_BE_OPENED"},
    {658, "ERROR_DEVICENAME_TOO_LONG"},
    {659, "ERROR_DEVICENAME_NOT_FOUND"},
    {660, "ERROR_NO_RESPONSES"},
    {661, "ERROR_NO_COMMAND_FOUND"},
    {662, "ERROR_WRONG_KEY_SPECIFIED"},
    {663, "ERROR_UNKNOWN_DEVICE_TYPE"},
    {664, "ERROR_ALLOCATING_MEMORY"},
    {665, "ERROR_PORT_NOT_CONFIGURED"},
    {666, "ERROR_DEVICE_NOT_READY"},
    {667, "ERROR_READING_INI_FILE"},
    {668, "No Connection"},
    {669, "ERROR_BAD_USAGE_IN_INI_FILE"},
    {670, "ERROR_READING_SECTIONNAME"},
    {671, "ERROR_READING_DEVICETYPE"},
    {672, "ERROR_READING_DEVICENAME"},
    {673, "ERROR_READING_USAGE"},
    {674, "ERROR_READING_MAXCONNECTBPS"},
    {675, "ERROR_READING_MAXCARRIERBPS"},
    {676, "Busy Line"},
    {677, "Voice Answer"},
    {678, "No Answer"},
    {679, "No Carrier"},
    {680, "No Dialtone"},
    {681, "ERROR_IN_COMMAND"},
    {682, "ERROR_WRITING_SECTIONNAME"},
    {683, "ERROR_WRITING_DEVICETYPE"},
    {684, "ERROR_WRITING_DEVICENAME"},
    {685, "ERROR_WRITING_MAXCONNECTBPS"},
    {686, "ERROR_WRITING_MAXCARRIERBPS"},
    {687, "ERROR_WRITING_USAGE"},
    {688, "ERROR_WRITING_DEFAULTOFF"},
    {689, "ERROR_READING_DEFAULTOFF"},
    {690, "ERROR_EMPTY_INI_FILE"},
    {691, "Authentication failure"},
    {692, "ERROR_PORT_OR_DEVICE"},
    {693, "ERROR_NOT_BINARY_MACRO"},
    {694, "ERROR_DCB_NOT_FOUND"},
    {695, "ERROR_STATE_MACHINES_NOT_STARTED"},
    {696, "ERROR_STATE_MACHINES_ALREADY_STARTED"},
    {697, "ERROR_PARTIAL_RESPONSE_LOOPING"},
    {698, "ERROR_UNKNOWN_RESPONSE_KEY"},
    {699, "ERROR_RECV_BUF_FULL"},
    {700, "ERROR_CMD_TOO_LONG"},
    {701, "ERROR_UNSUPPORTED_BPS"},
    {702, "ERROR_UNEXPECTED_RESPONSE"},
    {703, "ERROR_INTERACTIVE_MODE"},
    {704, "ERROR_BAD_CALLBACK_NUMBER"},
    {705, "ERROR_INVALID_AUTH_STATE"},
    {706, "ERROR_WRITING_INITBPS"},
    {707, "ERROR_X25_DIAGNOSTIC"},
    {708, "ERROR_ACCT_EXPIRED"},
    {709, "ERROR_CHANGING_PASSWORD"},
    {710, "ERROR_OVERRUN"},
    {711, "ERROR_RASMAN_CANNOT_INITIALIZE"},
    {712, "ERROR_BIPLEX_PORT_NOT_AVAILABLE"},
    {713, "ERROR_NO_ACTIVE_ISDN_LINES"},
    {714, "ERROR_NO_ISDN_CHANNELS_AVAILABLE"},
    {715, "ERROR_TOO_MANY_LINE_ERRORS"},
    {716, "ERROR_IP_CONFIGURATION"},
    {717, "ERROR_NO_IP_ADDRESSES"},
    {718, "PPP Timeout"},
    {719, "ERROR_PPP_REMOTE_TERMINATED"},
    {720, "No PPP protocols configured"},
    {721, "No PPP response"},
    {722, "Invalid PPP packet"},
    {723, "Phonenumber too long"},
    {724, "ERROR_IPXCP_NO_DIALOUT_CONFIGURED"},
    {725, "ERROR_IPXCP_NO_DIALIN_CONFIGURED"},
    {726, "ERROR_IPXCP_DIALOUT_ALREADY_ACTIVE"},
    {727, "ERROR_ACCESSING_TCPCFGDLL"},
    {728, "ERROR_NO_IP_RAS_ADAPTER"},
    {729, "ERROR_SLIP_REQUIRES_IP"},
    {730, "ERROR_PROJECTION_NOT_COMPLETE"},
    {731, "ERROR_PROTOCOL_NOT_CONFIGURED"},
    {732, "ERROR_PPP_NOT_CONVERGING"},
    {733, "ERROR_PPP_CP_REJECTED"},
    {734, "ERROR_PPP_LCP_TERMINATED"},
    {735, "ERROR_PPP_REQUIRED_ADDRESS_REJECTED"},
    {736, "ERROR_PPP_NCP_TERMINATED"},
    {737, "ERROR_PPP_LOOPBACK_DETECTED"},
    {738, "ERROR_PPP_NO_ADDRESS_ASSIGNED"},
    {739, "ERROR_CANNOT_USE_LOGON_CREDENTIALS"},
    {740, "ERROR_TAPI_CONFIGURATION"},
    {741, "ERROR_NO_LOCAL_ENCRYPTION"},
    {742, "ERROR_NO_REMOTE_ENCRYPTION"},
    {743, "ERROR_REMOTE_REQUIRES_ENCRYPTION"},
    {744, "ERROR_IPXCP_NET_NUMBER_CONFLICT"},
    {745, "ERROR_INVALID_SMM"},
    {746, "ERROR_SMM_UNINITIALIZED"},
    {747, "ERROR_NO_MAC_FOR_PORT"},
    {748, "ERROR_SMM_TIMEOUT"},
    {749, "ERROR_BAD_PHONE_NUMBER"},
    {750, "ERROR_WRONG_MODULE"},
}};
} // namespace


namespace RemoteAccessServiceStatus {
// Position alone ties a text to its state, so an entry inserted in the middle of kStatusTexts
// would shift every later state. Positions 5 and 14 share "Authenticating...", which means a text
// cannot be turned back into a state.
void LoadRasStatusTexts() {
    for (int i = 0; i < kRasStatusTextCount; ++i) {
        // The array has 26 slots and the table 25 entries: at i = 25 the test fails and the slot
        // gets an empty string instead of a read past the table's end.
        RasStatusText[i] = i < int(kStatusTexts.size()) ? QString::fromLatin1(kStatusTexts[i]) : QString();
    }
}
} // namespace RemoteAccessServiceStatus

namespace RemoteAccessServiceError {
void LoadRasErrorTexts() {
    // The loop over the table reaches only slots 600 to 750, so the rest are emptied here.
    for (auto& t : RasErrorText) {
        t.clear();
    }
    // Set by hand because the table starts at 600. If entries were removed without lowering the
    // table's declared size of 151, the zero-filled remainder would have code 0 and the loop below
    // would overwrite this text with an empty one.
    RasErrorText[0] = QStringLiteral("SUCCESS");
    for (const CodeText& e : kErrorTexts) {
        // Code 750 lands in the last of the 751 slots. Were a code listed twice, the later entry
        // would win.
        RasErrorText[e.code] = QString::fromLatin1(e.text);
    }
}
} // namespace RemoteAccessServiceError
