#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QProcess;

// The dial-up control: lists phonebook entries and active dial-up
// connections, dials an entry asynchronously and hangs up. Progress and
// outcome arrive as RASConnectionStatus(state, error) with the state numbers
// and error codes the dial-up texts are indexed by, so the service that shows
// them does not care which backend stands behind it.
namespace CIRASLib {

// Connection states the service looks at.
inline constexpr int RASCS_OpenPort = 0;
inline constexpr int RASCS_ConnectDevice = 2;
inline constexpr int RASCS_Authenticate = 5;
inline constexpr int RASCS_Interactive = 4096;
inline constexpr int RASCS_Connected = 8192;
inline constexpr int RASCS_Disconnected = 8193;

// Error codes a backend reports itself (the service shows their texts).
inline constexpr int ERROR_CANNOT_FIND_PHONEBOOK_ENTRY = 623;
inline constexpr int ERROR_PORT_NOT_AVAILABLE = 633;
inline constexpr int ERROR_UNKNOWN = 635;
inline constexpr int ERROR_REQUEST_TIMEOUT = 638;
inline constexpr int ERROR_AUTHENTICATION_FAILURE = 691;

class CIRAS : public QObject {
    Q_OBJECT
public:
    explicit CIRAS(QObject* parent = nullptr) : QObject(parent) {}
    ~CIRAS() override = default;

    // Fill `names` with the phonebook entries (ListEntries) or the names of the
    // active dial-up connections (ListConnections), one per item, replacing
    // what it held. False when the dial-up system could not be read; `names`
    // is then empty.
    virtual bool ListEntries(QStringList& names) = 0;
    virtual bool ListConnections(QStringList& names) = 0;

    // Takes the entry's own stored parameters (its saved user name and
    // password among them) as those of the next dial; clears any override.
    virtual void LoadEntryParams(const QString& entry);

    // The entry the next dial uses, and overrides of its credentials.
    QString EntryName() const { return entryName_; }
    void setEntryName(const QString& name) { entryName_ = name; }
    QString UserName() const { return userName_; }
    void setUserName(const QString& name) { userName_ = name; }
    QString Password() const { return password_; }
    void setPassword(const QString& password) { password_ = password; }

    // Starts dialling and returns at once; a second call dials again with the
    // same parameters. Never emits RASConnectionStatus from inside the call.
    virtual void Dial() = 0;
    // Ends the connection this control made or is making; harmless when none.
    virtual void HangUp() = 0;

signals:
    void RASConnectionStatus(int state, int error);

protected:
    QString entryName_;
    QString userName_;
    QString password_;
};

// A dial-up system with no phonebook entries: lists nothing, and a dial
// reports that the entry cannot be found.
class EmptyRas final : public CIRAS {
    Q_OBJECT
public:
    explicit EmptyRas(QObject* parent = nullptr) : CIRAS(parent) {}
    bool ListEntries(QStringList& names) override;
    bool ListConnections(QStringList& names) override;
    void Dial() override;
    void HangUp() override;
};

// NetworkManager through its command-line client. Entries are the
// connections of the kinds that dial (mobile broadband, PPPoE, ADSL). nmcli
// is always started with an argument list, never through a shell, and a
// password override reaches it through a private file rather than the
// command line. A user name override is set on the connection for the one
// dial and the saved one put back afterwards.
class NmcliRas final : public CIRAS {
    Q_OBJECT
public:
    explicit NmcliRas(const QString& program, QObject* parent = nullptr);
    ~NmcliRas() override;

    bool ListEntries(QStringList& names) override;
    bool ListConnections(QStringList& names) override;
    void Dial() override;
    void HangUp() override;

    QString program() const { return program_; }
    // How long a listing may take before it counts as unreadable.
    static constexpr int kListTimeoutMs = 5000;

    // The connection types NetworkManager uses for dialling links.
    static bool IsDialType(const QString& type);
    // Reads "NAME:TYPE" lines of `nmcli -t` (with its "\:" escapes).
    static QStringList ParseEntries(const QByteArray& output);
    // The dial-up error code for a failed `nmcli connection up`.
    static int ErrorFor(int exitCode, const QByteArray& errorOutput);

private:
    bool runShort(const QStringList& arguments, QByteArray& output);
    bool list(const QStringList& arguments, QStringList& names);
    void startStep(int step);
    void stepFinished(int exitCode, bool crashed);
    void finishDial(int exitCode, bool crashed);
    void reportSoon(int state, int error);

    class Run;
    void abandonDial(bool detached = false);
    void restoreUserName(Run& run, bool detached);
    QString program_;
    std::unique_ptr<Run> dial_;
    QString dialled_; // the entry this control brought up
    // The entry whose saved user name is being put back, and that name.
    QPointer<QProcess> restoring_;
    QString restoringEntry_;
    QString restoringUserName_;
    int generation_ = 0;
};

// The backend the program uses: nmcli where it is installed, else EmptyRas.
// Tests put their own in place through SetRasFactory.
std::unique_ptr<CIRAS> CreateRas();
std::unique_ptr<CIRAS> CreateSystemRas();
void SetRasFactory(std::function<std::unique_ptr<CIRAS>()> factory);

} // namespace CIRASLib
