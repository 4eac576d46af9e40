#include "encrypt/CipherWorker.h"

#include "crypto/FileCipher.h"
#include "package/CabinetDecryption.h"
#include "platform/IoError.h"
#include "platform/SecureZero.h"

#include <QMetaObject>

#include <exception>

namespace sarnith::encrypt {

namespace {

QString reasonOf(const std::exception &error)
{
    if (auto *io = dynamic_cast<const platform::IoError *>(&error))
        return QStringLiteral("%1: %2").arg(QString::fromStdString(io->path()),
                                            QString::fromStdString(platform::errnoText(io->code())));
    return QString::fromStdString(error.what());
}

} // namespace

CipherWorker::CipherWorker(QObject *parent) : QObject(parent) {}

CipherWorker::~CipherWorker()
{
    if (FThread.joinable())
        FThread.join();
}

std::string CipherWorker::runFileCipher(Operation operation, const std::string &inputPath,
                                        const std::string &outputPath, std::string_view passPhrase)
{
    if (operation == Operation::Encrypt) {
        crypto::encryptFile(inputPath, outputPath, passPhrase);
        return {};
    }
    const package::DecryptionResult result = package::decryptCabinetFile(inputPath, outputPath, passPhrase);
    return package::decryptionWarning(inputPath, outputPath, result).value_or(std::string());
}

void CipherWorker::start(Operation operation, std::string inputPath, std::string outputPath, std::string passPhrase)
{
    if (FRunning) {
        platform::secureZero(passPhrase);
        return;
    }
    // The previous run's thread has reported, so it has ended or is about to.
    if (FThread.joinable())
        FThread.join();
    FRunning = true;
    FThread = std::thread([this, run = FRun, operation, inputPath = std::move(inputPath),
                           outputPath = std::move(outputPath), passPhrase = std::move(passPhrase)]() mutable {
        bool succeeded = false;
        QString reason, warning;
        try {
            warning = QString::fromStdString(run(operation, inputPath, outputPath, passPhrase));
            succeeded = true;
        } catch (const std::exception &error) {
            reason = reasonOf(error);
        } catch (...) {
            reason = QStringLiteral("unknown error");
        }
        platform::secureZero(passPhrase);
        // Queued: delivered on this object's thread, and dropped if the object
        // goes first (its destructor waits for this thread before it goes).
        QMetaObject::invokeMethod(
            this, [this, succeeded, reason, warning] { report(succeeded, reason, warning); }, Qt::QueuedConnection);
    });
}

void CipherWorker::report(bool succeeded, const QString &reason, const QString &warning)
{
    FThread.join();
    FRunning = false;
    emit finished(succeeded, reason, warning);
}

} // namespace sarnith::encrypt
