#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace sarnith::encrypt {

// Runs one file encryption or decryption on a thread of its own and reports
// its end, through the event loop, on the thread that started it: a large
// cabinet takes seconds, and the window must go on repainting meanwhile.
class CipherWorker : public QObject {
    Q_OBJECT
public:
    enum class Operation {
        Encrypt,
        Decrypt
    };

    // What a run does; the file cipher of the core unless a test wraps it
    // (a decryption never destroys a cabinet: package/CabinetDecryption.h).
    // It returns a warning about a finished run, or nothing.
    using Run = std::function<std::string(Operation, const std::string &inputPath, const std::string &outputPath,
                                          std::string_view passPhrase)>;

    explicit CipherWorker(QObject *parent = nullptr);
    // Waits for a run still going: the thread uses this object to report.
    ~CipherWorker() override;

    static std::string runFileCipher(Operation operation, const std::string &inputPath, const std::string &outputPath,
                                     std::string_view passPhrase);
    void setRun(Run run) { FRun = std::move(run); }

    // Starts a run; the pass phrase is wiped when it ends. One run at a time.
    void start(Operation operation, std::string inputPath, std::string outputPath, std::string passPhrase);
    bool isRunning() const { return FRunning; }

signals:
    // The run has ended; `reason` tells why it failed, `warning` what is
    // doubtful about a result that was kept.
    void finished(bool succeeded, const QString &reason, const QString &warning);

private:
    void report(bool succeeded, const QString &reason, const QString &warning);

    Run FRun = runFileCipher;
    std::thread FThread;
    bool FRunning = false;
};

} // namespace sarnith::encrypt
