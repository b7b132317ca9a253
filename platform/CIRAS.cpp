#include "CIRAS.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

#include "Wait.h"

namespace CIRASLib {

void CIRAS::LoadEntryParams(const QString& entry) {
    entryName_ = entry;
    userName_.clear();
    password_.clear();
}

// ---------------------------------------------------------------- EmptyRas

bool EmptyRas::ListEntries(QStringList& names) {
    names.clear();
    return true;
}

bool EmptyRas::ListConnections(QStringList& names) {
    names.clear();
    return true;
}

void EmptyRas::Dial() {
    QTimer::singleShot(0, this, [this] {
        emit RASConnectionStatus(RASCS_OpenPort, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
    });
}

void EmptyRas::HangUp() {}

// ---------------------------------------------------------------- NmcliRas

// One dial in flight: looking up the entry's kind (only when credentials
// are overridden), reading the user name saved with the entry, setting the
// one to dial with, bringing it up. Each step is one nmcli run; the private
// password file goes with the object.
class NmcliRas::Run {
public:
    enum class Step { Type, ReadUser, Modify, Up };
    QProcess process;
    Step step = Step::Up;
    QString entry;
    QString userName;
    QString password;
    QString type;
    QString savedUserName;
    bool savedUserNameRead = false;
    // Set once the entry's user name has been changed for this dial.
    bool restoreUserName = false;
    std::unique_ptr<QTemporaryFile> passwordFile;
};

NmcliRas::NmcliRas(const QString& program, QObject* parent) : CIRAS(parent), program_(program) {}

NmcliRas::~NmcliRas() {
    // What is put back now must outlive this object; a putting back still
    // under way goes with it, so it is made again on its own.
    if (restoring_ && restoring_->state() != QProcess::NotRunning) {
        QProcess::startDetached(program_, restoring_->arguments());
    }
    abandonDial(true);
}

void NmcliRas::abandonDial(bool detached) {
    if (!dial_) {
        return;
    }
    dial_->process.disconnect();
    dial_->process.kill();
    restoreUserName(*dial_, detached);
    dial_.reset();
}

void NmcliRas::restoreUserName(Run& run, bool detached) {
    if (!run.restoreUserName) {
        return;
    }
    run.restoreUserName = false;
    // The override holds for one dial only: the entry gets back the user name
    // saved with it, which "use the entry's own credentials" relies on.
    // A change of the profile does not touch a connection that is already up.
    const QStringList arguments = {QStringLiteral("connection"),
                                   QStringLiteral("modify"),
                                   QStringLiteral("id"),
                                   run.entry,
                                   run.type + QStringLiteral(".username"),
                                   run.savedUserName};
    if (detached) {
        QProcess::startDetached(program_, arguments);
        return;
    }
    auto* process = new QProcess(this);
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process](QProcess::ProcessError e) {
                         if (e == QProcess::FailedToStart) {
                             process->deleteLater();
                         }
                     });
    restoring_ = process;
    restoringEntry_ = run.entry;
    restoringUserName_ = run.savedUserName;
    process->start(program_, arguments);
}

bool NmcliRas::IsDialType(const QString& type) {
    static const QStringList kinds = {QStringLiteral("gsm"), QStringLiteral("cdma"),
                                      QStringLiteral("pppoe"), QStringLiteral("adsl")};
    return kinds.contains(type);
}

QStringList NmcliRas::ParseEntries(const QByteArray& output) {
    QStringList names;
    const QList<QByteArray> lines = output.split('\n');
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty()) {
            continue;
        }
        // Terse output escapes ":" and "\" inside values with a backslash.
        QStringList fields{QString()};
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line.at(i);
            if (c == QLatin1Char('\\') && i + 1 < line.size()) {
                fields.last() += line.at(++i);
            } else if (c == QLatin1Char(':')) {
                fields.append(QString());
            } else {
                fields.last() += c;
            }
        }
        if (fields.size() >= 2 && !fields.at(0).isEmpty() && IsDialType(fields.at(1))) {
            names.append(fields.at(0));
        }
    }
    return names;
}

int NmcliRas::ErrorFor(int exitCode, const QByteArray& errorOutput) {
    const QString why = QString::fromUtf8(errorOutput).toLower();
    switch (exitCode) {
    case 3:
        return ERROR_REQUEST_TIMEOUT;
    case 8:
        return ERROR_PORT_NOT_AVAILABLE; // NetworkManager is not running
    case 10:
        return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    case 4:
        if (why.contains(QLatin1String("secret")) || why.contains(QLatin1String("auth"))) {
            return ERROR_AUTHENTICATION_FAILURE;
        }
        if (why.contains(QLatin1String("timeout")) || why.contains(QLatin1String("timed out"))) {
            return ERROR_REQUEST_TIMEOUT;
        }
        return ERROR_UNKNOWN;
    default:
        return ERROR_UNKNOWN;
    }
}

bool NmcliRas::runShort(const QStringList& arguments, QByteArray& output) {
    output.clear();
    QProcess process;
    bool finished = false;
    QObject::connect(&process, &QProcess::finished, [&finished] { finished = true; });
    QObject::connect(&process, &QProcess::errorOccurred, [&finished](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            finished = true;
        }
    });
    process.start(program_, arguments);
    if (Wait::Until([&finished] { return finished; }, kListTimeoutMs) != Wait::Outcome::Done) {
        process.kill();
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return false;
    }
    output = process.readAllStandardOutput();
    return true;
}

bool NmcliRas::list(const QStringList& arguments, QStringList& names) {
    names.clear();
    QByteArray output;
    if (!runShort(arguments, output)) {
        return false;
    }
    names = ParseEntries(output);
    return true;
}

bool NmcliRas::ListEntries(QStringList& names) {
    return list({QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("NAME,TYPE"),
                 QStringLiteral("connection"), QStringLiteral("show")},
                names);
}

bool NmcliRas::ListConnections(QStringList& names) {
    return list({QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("NAME,TYPE"),
                 QStringLiteral("connection"), QStringLiteral("show"), QStringLiteral("--active")},
                names);
}

void NmcliRas::reportSoon(int state, int error) {
    const int generation = generation_;
    QTimer::singleShot(0, this, [this, generation, state, error] {
        if (generation == generation_) {
            emit RASConnectionStatus(state, error);
        }
    });
}

void NmcliRas::Dial() {
    ++generation_;
    abandonDial();
    reportSoon(RASCS_ConnectDevice, 0);
    // A password reaches nmcli as one "setting.property:value" line; a line
    // break in it would let it set other secrets, so such a password is refused.
    if (password_.contains(QLatin1Char('\n')) || password_.contains(QLatin1Char('\r'))) {
        reportSoon(RASCS_Authenticate, ERROR_AUTHENTICATION_FAILURE);
        return;
    }
    auto run = std::make_unique<Run>();
    run->entry = entryName_;
    run->userName = userName_;
    run->password = password_;
    Run* r = run.get();
    dial_ = std::move(run);
    const int generation = generation_;
    QObject::connect(&r->process, &QProcess::finished, this,
                     [this, r, generation](int exitCode, QProcess::ExitStatus status) {
                         if (generation == generation_ && dial_.get() == r) {
                             stepFinished(exitCode, status != QProcess::NormalExit);
                         }
                     });
    QObject::connect(
        &r->process, &QProcess::errorOccurred, this,
        [this, r, generation](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart && generation == generation_ && dial_.get() == r) {
                finishDial(-1, true);
            }
        },
        // A program that cannot start is reported from inside start().
        Qt::QueuedConnection);
    dialled_ = r->entry;
    // Overridden credentials need the entry's kind: they are named after it.
    startStep(
        int(r->userName.isEmpty() && r->password.isEmpty() ? Run::Step::Up : Run::Step::Type));
}

void NmcliRas::startStep(int stepValue) {
    Run* r = dial_.get();
    const auto step = static_cast<Run::Step>(stepValue);
    r->step = step;
    QStringList arguments;
    switch (step) {
    case Run::Step::Type:
        arguments = {QStringLiteral("-g"),         QStringLiteral("connection.type"),
                     QStringLiteral("connection"), QStringLiteral("show"),
                     QStringLiteral("id"),         r->entry};
        break;
    case Run::Step::ReadUser:
        arguments = {QStringLiteral("-e"),         QStringLiteral("no"),
                     QStringLiteral("-g"),         r->type + QStringLiteral(".username"),
                     QStringLiteral("connection"), QStringLiteral("show"),
                     QStringLiteral("id"),         r->entry};
        break;
    case Run::Step::Modify:
        // NetworkManager takes the user name only from the connection itself.
        r->restoreUserName = r->savedUserNameRead;
        arguments = {QStringLiteral("connection"),
                     QStringLiteral("modify"),
                     QStringLiteral("id"),
                     r->entry,
                     r->type + QStringLiteral(".username"),
                     r->userName};
        break;
    case Run::Step::Up:
        arguments = {QStringLiteral("connection"), QStringLiteral("up"), QStringLiteral("id"),
                     r->entry};
        if (r->passwordFile) {
            arguments << QStringLiteral("passwd-file") << r->passwordFile->fileName();
        }
        break;
    }
    r->process.start(program_, arguments);
}

void NmcliRas::stepFinished(int exitCode, bool crashed) {
    Run* r = dial_.get();
    int next = -1;
    switch (r->step) {
    case Run::Step::Type: {
        if (crashed || exitCode != 0) {
            finishDial(exitCode, crashed);
            return;
        }
        r->type = QString::fromUtf8(r->process.readAllStandardOutput()).trimmed();
        if (!IsDialType(r->type)) {
            finishDial(10, false); // not an entry that dials
            return;
        }
        if (!r->password.isEmpty()) {
            r->passwordFile = std::make_unique<QTemporaryFile>();
            if (!r->passwordFile->open()) {
                finishDial(1, false);
                return;
            }
            r->passwordFile->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            r->passwordFile->write(r->type.toUtf8() + ".password:" + r->password.toUtf8() + '\n');
            r->passwordFile->flush();
        }
        if (r->userName.isEmpty()) {
            next = int(Run::Step::Up);
        } else if (restoring_ && restoringEntry_ == r->entry) {
            // A redial while the last dial's name is still being put back:
            // reading now could give this dial's name instead of the saved one.
            r->savedUserName = restoringUserName_;
            r->savedUserNameRead = true;
            next = int(Run::Step::Modify);
        } else {
            next = int(Run::Step::ReadUser);
        }
        break;
    }
    case Run::Step::ReadUser:
        // Unreadable, the entry keeps the name of this dial afterwards; the
        // dial itself still goes ahead.
        if (!crashed && exitCode == 0) {
            QByteArray value = r->process.readAllStandardOutput();
            if (value.endsWith('\n')) {
                value.chop(1);
            }
            r->savedUserName = QString::fromUtf8(value);
            r->savedUserNameRead = true;
        }
        next = int(Run::Step::Modify);
        break;
    case Run::Step::Modify:
        // Set or not, the dial goes ahead; its own outcome says what happened.
        next = int(Run::Step::Up);
        break;
    case Run::Step::Up:
        finishDial(exitCode, crashed);
        return;
    }
    // The next step starts from the next turn, not inside this one's signal.
    const int generation = generation_;
    QTimer::singleShot(0, this, [this, r, generation, next] {
        if (generation == generation_ && dial_.get() == r) {
            startStep(next);
        }
    });
}

void NmcliRas::finishDial(int exitCode, bool crashed) {
    const QByteArray why = dial_ ? dial_->process.readAllStandardError() : QByteArray();
    // The process object is dropped on the next turn, outside its own signal.
    if (dial_) {
        restoreUserName(*dial_, false);
        Run* done = dial_.release();
        QTimer::singleShot(0, [done] { delete done; });
    }
    if (!crashed && exitCode == 0) {
        emit RASConnectionStatus(RASCS_Connected, 0);
        return;
    }
    dialled_.clear();
    const int error = exitCode < 0 ? ERROR_PORT_NOT_AVAILABLE : ErrorFor(exitCode, why);
    emit RASConnectionStatus(RASCS_ConnectDevice, error);
}

void NmcliRas::HangUp() {
    ++generation_;
    abandonDial();
    if (dialled_.isEmpty()) {
        return;
    }
    // Only a connection this control brought up is taken down.
    auto* down = new QProcess(this);
    QObject::connect(down, &QProcess::finished, down, &QObject::deleteLater);
    QObject::connect(down, &QProcess::errorOccurred, down, [down](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            down->deleteLater();
        }
    });
    down->start(program_, {QStringLiteral("connection"), QStringLiteral("down"),
                           QStringLiteral("id"), dialled_});
    dialled_.clear();
}

// ---------------------------------------------------------------- factory

namespace {
std::function<std::unique_ptr<CIRAS>()>& factory() {
    static std::function<std::unique_ptr<CIRAS>()> f;
    return f;
}
} // namespace

std::unique_ptr<CIRAS> CreateSystemRas() {
    const QString nmcli = QStandardPaths::findExecutable(QStringLiteral("nmcli"));
    if (!nmcli.isEmpty()) {
        return std::make_unique<NmcliRas>(nmcli);
    }
    return std::make_unique<EmptyRas>();
}

std::unique_ptr<CIRAS> CreateRas() {
    if (factory()) {
        return factory()();
    }
    return CreateSystemRas();
}

void SetRasFactory(std::function<std::unique_ptr<CIRAS>()> f) {
    factory() = std::move(f);
}

} // namespace CIRASLib
