#pragma once

#include "sync/master_data_loader.h"

#include <QCoroTask>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedLayout;

namespace zarvo {

class AuthService;
class BusySpinner;
class ChefScene;
class FrameClock;
class AppIcon;

// Runs one full master-data load of a till configuration and shows how it goes: the stage, a detail line,
// the progress over the whole load and a checklist of the stages, above the chef. A completed load bumps the
// catalogue and, after a short pause, returns the navigator to its first route; a failure shows its text with
// "Back" and "Retry". Shown as a page of a Navigator.
class LoaderScreen : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // How long "Ready" stays before the first route comes back.
        std::chrono::milliseconds readyPause{1400};
        FrameClock *clock = nullptr; // the chef's clock; the system's when none
    };

    LoaderScreen(AuthService &auth, std::function<void()> bumpCatalog, std::int64_t configId, Options options,
                 QWidget *parent = nullptr);
    LoaderScreen(AuthService &auth, std::function<void()> bumpCatalog, std::int64_t configId, QWidget *parent = nullptr)
        : LoaderScreen(auth, std::move(bumpCatalog), configId, Options{}, parent)
    {
    }
    ~LoaderScreen() override;

    std::int64_t configId() const { return m_configId; }
    const LoadProgress &progress() const { return m_progress; }
    bool hasFailure() const { return bool(m_failure); }
    ChefScene *chef() const { return m_chef; }

    // Cancels the running load, if any, and starts a new one.
    QCoro::Task<> start();

Q_SIGNALS:
    // A load completed and the catalogue was bumped; the first route returns after the pause.
    void loaded();

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onFinished(LoadRun *run);
    void refresh();
    void retranslate();

    AuthService &m_auth;
    std::function<void()> m_bumpCatalog;
    std::int64_t m_configId;
    Options m_options;
    LoadProgress m_progress;
    std::exception_ptr m_failure;
    std::unique_ptr<LoadRun> m_run;

    ChefScene *m_chef;
    QWidget *m_progressView;
    QWidget *m_failureView;
    QLabel *m_productName;
    QLabel *m_version;
    QLabel *m_stageTitle;
    QLabel *m_detail;
    QProgressBar *m_bar;
    struct StageRow {
        AppIcon *check;
        BusySpinner *spinner;
        QLabel *circle;
        QLabel *title;
    };
    std::vector<StageRow> m_rows;
    QLabel *m_failureTitle;
    QLabel *m_error;
    QPushButton *m_back;
    QPushButton *m_retry;
};

// The title of a load stage in the active language.
QString loadStageTitle(const QWidget *context, LoadStage stage);

} // namespace zarvo
