/*
 * Builds the help window and leaves the decisions to its owner: the buttons, the links, F1 and
 * Alt+Left call the callbacks given to the constructor, while Escape only hides the window. The
 * owner answers by calling showPage, which replaces heading and text and brings the window to the
 * front. No history is kept here; showPage is told whether there is a page to go back to.
 */
#include "winsys/help_viewer_qt.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace winsys::help_detail {

namespace {
constexpr int kViewerWidth = 560;
constexpr int kViewerHeight = 420;
} // namespace

// The callbacks are called without a test for emptiness, so the caller must fill in all five.
HelpViewer::HelpViewer(const QString& title, Actions actions) : actions_(std::move(actions)) {
    setWindowTitle(title);
    setObjectName(QStringLiteral("HelpViewer"));
    // Closing help never ends the program, even when it is the last window up.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(kViewerWidth, kViewerHeight);

    auto* contents = new QPushButton(tr("&Contents"), this);
    auto* index = new QPushButton(tr("&Index"), this);
    back_ = new QPushButton(tr("&Back"), this);
    auto* helpForHelp = new QPushButton(tr("&Help for help"), this);
    for (QPushButton* button : {contents, index, back_, helpForHelp})
        button->setFocusPolicy(Qt::TabFocus);
    connect(contents, &QPushButton::clicked, this, [this] { actions_.contents(); });
    connect(index, &QPushButton::clicked, this, [this] { actions_.index(); });
    connect(back_, &QPushButton::clicked, this, [this] { actions_.back(); });
    connect(helpForHelp, &QPushButton::clicked, this, [this] { actions_.helpForHelp(); });

    heading_ = new QLabel(this);
    QFont headingFont = heading_->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.25);
    heading_->setFont(headingFont);
    heading_->setTextFormat(Qt::PlainText);

    body_ = new QTextBrowser(this);
    // With link opening off the browser just emits anchorClicked; otherwise it would try to load a
    // panel link itself as a document.
    body_->setOpenLinks(false);
    body_->setOpenExternalLinks(false);
    connect(body_, &QTextBrowser::anchorClicked, this, &HelpViewer::anchorClicked);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contents);
    buttons->addWidget(index);
    buttons->addWidget(back_);
    buttons->addStretch(1);
    buttons->addWidget(helpForHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(heading_);
    layout->addWidget(body_, 1);

    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] { actions_.helpForHelp(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::hide);
    // This shortcut stays active while the Back button is disabled, so the back callback must cope
    // with having no earlier page.
    auto* goBack = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    connect(goBack, &QShortcut::activated, this, [this] { actions_.back(); });
}

void HelpViewer::showPage(const QString& heading, const QString& html, bool canGoBack) {
    heading_->setText(heading);
    body_->setHtml(html);
    back_->setEnabled(canGoBack);
    show();
    raise();
    activateWindow();
}

QString HelpViewer::heading() const {
    return heading_->text();
}

// Links are "panel:<id>"; anything else in a page is not ours and is ignored.
void HelpViewer::anchorClicked(const QUrl& url) {
    if (url.scheme() != QLatin1String("panel"))
        return;
    // The link panel:2044 has the path 2044 and calls followLink(2044); panel:abc fails the
    // conversion and does nothing. The range of the id is not checked here.
    bool ok = false;
    int panel = url.path().toInt(&ok);
    if (ok)
        actions_.followLink(panel);
}

} // namespace winsys::help_detail
