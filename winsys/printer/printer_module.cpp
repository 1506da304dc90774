// The printing system's word on a printer (see printer_module.h).
#include "winsys/printer/printer_module.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <QString>

// Answers through the callback rather than returning strings, because the UTF-8 name passed to it
// is a temporary that lives until the callback returns, so a receiver must copy it. A missing
// named printer ends with 0 before the callback; an empty request takes the default.
extern "C" int talvornQueryPrinter(const char* requested, TalvornPrinterAnswer* answer,
                                   void* context) {
    QPrinter printer(QPrinter::HighResolution);
    const QString wanted = QString::fromUtf8(requested);
    QString name = wanted;
    if (!wanted.isEmpty()) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(wanted);
        if (info.isNull())
            return 0;
        printer.setPrinterName(info.printerName());
    } else if (const QPrinterInfo info = QPrinterInfo::defaultPrinter(); !info.isNull()) {
        printer.setPrinterName(info.printerName());
        name = info.printerName();
    }
    answer(context, name.toUtf8().constData(), printer.resolution());
    return 1;
}
