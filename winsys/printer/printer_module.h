#pragma once
// The printing system's word on a printer, in a module of its own
// (libtalvorn_winsys_printer.so beside the layer's library): the toolkit's
// printing library it links is loaded only by a program that asks about a
// printer, not by every program at its start.

extern "C" {

// Told the printer's name and its resolution in dots per inch.
using TalvornPrinterAnswer = void(void* context, const char* name, int dotsPerInch);

// The printer of that name, or the default printer for an empty name (an
// unnamed one when the system has none).  Returns 0 when a named printer
// does not exist, 1 after telling `answer`.
using TalvornPrinterQuery = int(const char* requested, TalvornPrinterAnswer* answer, void* context);
TalvornPrinterQuery talvornQueryPrinter;
}

namespace winsys::printer {
inline constexpr const char* kModuleFile = "libtalvorn_winsys_printer.so";
inline constexpr const char* kQueryEntry = "talvornQueryPrinter";
} // namespace winsys::printer
