// A plain Qt Widgets program that paints what the browser's first page
// shows: the lines of one append of a forum from its byte offset (one 32 KB
// read, as a fast start reads) up to the next append's header, as the
// browser's view of one append shows them, in a monospaced font, in a
// window of the browser's size.
// It says "painted" on its standard output after its first paint and ends;
// bench_talvorn times the browser's start against this one's.

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QList>
#include <QPainter>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr qint64 kReadBytes = 32768;

// The header line that begins an append.
bool IsAppendHeader(const QByteArray& line) {
    return line.startsWith("----- ") && line.contains(" appended at ");
}

// The lines of the append that begins the text: up to the next header.
QList<QByteArray> AppendLines(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (IsAppendHeader(lines[i])) {
            lines.resize(i);
            break;
        }
    }
    return lines;
}

class Page : public QWidget {
public:
    explicit Page(QList<QByteArray> lines) : lines_(std::move(lines)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setFont(QFont("DejaVu Sans Mono", 10));
        const QFontMetrics metrics(painter.font());
        int y = metrics.ascent();
        for (const QByteArray& line : lines_) {
            if (y - metrics.ascent() > height()) {
                break;
            }
            painter.drawText(0, y, QString::fromLatin1(line));
            y += metrics.height();
        }
        painter.end();
        static constexpr char kPainted[] = "painted\n";
        [[maybe_unused]] const ssize_t written =
            ::write(STDOUT_FILENO, kPainted, sizeof kPainted - 1);
        std::_Exit(0);
    }

private:
    QList<QByteArray> lines_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--help") == 0) {
        std::puts("usage: talvorn_plain_window FILE OFFSET\n"
                  "A plain Qt Widgets program that paints the lines of FILE from byte OFFSET\n"
                  "up to the next append's header line\n"
                  "and says \"painted\" on its standard output once it has, so bench_talvorn\n"
                  "can time the browser's start against it.");
        return argc == 2 ? 0 : 2;
    }
    QApplication app(argc, argv);
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly) || !file.seek(std::atoll(argv[2]))) {
        return 1;
    }
    QByteArray text = file.read(kReadBytes);
    text.replace('\r', "");
    Page page(AppendLines(text));
    page.setWindowTitle("Plain window");
    page.setGeometry(60, 60, 820, 600);
    page.show();
    return app.exec();
}
