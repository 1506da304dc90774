#pragma once
// The help viewer window (internal to winsys): a heading, the panel text
// with its links, and buttons for the contents, the index, the page before
// and help for help.

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTextBrowser;
class QUrl;

namespace winsys::help_detail {

class HelpViewer : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(int panel)> followLink;
        std::function<void()> contents;
        std::function<void()> index;
        std::function<void()> back;
        std::function<void()> helpForHelp;
    };

    HelpViewer(const QString& title, Actions actions);

    void showPage(const QString& heading, const QString& html, bool canGoBack);
    QString heading() const;

private slots:
    void anchorClicked(const QUrl& url);

private:
    Actions actions_;
    QLabel* heading_ = nullptr;
    QTextBrowser* body_ = nullptr;
    QPushButton* back_ = nullptr;
};

} // namespace winsys::help_detail
