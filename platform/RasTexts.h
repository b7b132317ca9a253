#pragma once
#include <QString>

// Texts of the dial-up connection states (indices 0-25) and error codes
// (0-750), filled once at start-up and shown by the dial-up service.
inline constexpr int kRasStatusTextCount = 26;
inline constexpr int kRasErrorTextCount = 751;
extern QString RasStatusText[kRasStatusTextCount];
extern QString RasErrorText[kRasErrorTextCount];

namespace RemoteAccessServiceStatus {
void LoadRasStatusTexts();
}
namespace RemoteAccessServiceError {
void LoadRasErrorTexts();
}
