/*
 * Shows the host sessions in a tabbed window, one read-only page per session letter. A timer on
 * the GUI thread polls the host for the screens and cuts their flat text into rows for the pages.
 * A second thread waits for the stop signals and turns one into the end of the event loop. That
 * thread is joined before the function returns, since it refers to the application object on this
 * stack.
 */
#include "standins/tavterm/screen_window.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMainWindow>
#include <QMetaObject>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>

#include <thread>

namespace tavterm {
namespace {

constexpr int kRefreshMs = 250;

QString ScreenLines(const std::string& screen) {
    QString text;
    for (int row = 0; row < hostsim::kRows; ++row) {
        // The screen has no line breaks, so row r starts at byte r * kColumns; it must hold kRows
        // * kColumns characters.
        text += QString::fromLatin1(screen.data() + row * hostsim::kColumns, hostsim::kColumns);
        if (row + 1 < hostsim::kRows) {
            text += '\n';
        }
    }
    return text;
}

} // namespace

int RunScreenWindow(int argc, char** argv, hostsim::Host& host, sigset_t stopSignals,
                    const std::string& screenshot) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("TAVTERM - host sessions");
    auto* tabs = new QTabWidget(&window);
    std::vector<std::pair<char, QPlainTextEdit*>> pages;
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (char letter : host.SessionLetters()) {
        auto* page = new QPlainTextEdit(tabs);
        page->setReadOnly(true);
        page->setFont(fixed);
        page->setLineWrapMode(QPlainTextEdit::NoWrap);
        page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        page->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        tabs->addTab(page, QString("Session %1").arg(QChar(letter)));
        pages.emplace_back(letter, page);
    }
    window.setCentralWidget(tabs);
    const QFontMetrics metrics(fixed);
    window.resize(metrics.horizontalAdvance('M') * (hostsim::kColumns + 8),
                  metrics.lineSpacing() * (hostsim::kRows + 5));

    QTimer refresh;
    QObject::connect(&refresh, &QTimer::timeout, [&] {
        for (auto& [letter, page] : pages) {
            const QString text = ScreenLines(host.Screen(letter));
            // Setting the text resets the cursor and selection, so an unchanged page is left
            // alone.
            if (page->toPlainText() != text) {
                page->setPlainText(text);
            }
        }
    });
    refresh.start(kRefreshMs);
    window.show();

    std::thread signalWatcher([stopSignals, &app] {
        int signal = 0;
        // The set must contain SIGTERM, which is also what ends this wait after the window is
        // closed.
        sigwait(&stopSignals, &signal);
        if (signal != 0) {
            // Queued, so quit runs on the GUI thread, and a signal that comes before exec() waits
            // for the loop to start.
            QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection);
        }
    });
    const int code = app.exec();
    if (!screenshot.empty()) {
        window.grab().save(QString::fromStdString(screenshot), "PNG");
    }
    // The window was closed: wake the watcher so it can end.
    pthread_kill(signalWatcher.native_handle(), SIGTERM);
    signalWatcher.join();
    return code;
}

} // namespace tavterm
