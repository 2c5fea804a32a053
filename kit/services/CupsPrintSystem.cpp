/*
 * Lists the print queues and sends files to them through CUPS, turning its C arrays and error
 * codes into Result values; both calls wait for the print server, so the print controller runs
 * them on the background queue.
 */
#include <cups/cups.h>

#include <algorithm>

#include "kit/services/PrintSystem.h"

namespace kit {

Result<std::vector<Printer>> CupsPrintSystem::printers() {
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::vector<Printer> out;
  for (int i = 0; i < count; ++i) {
    const cups_dest_t& d = dests[i];
    // An instance is a set of saved options on a queue; the queue itself is what prints.
    if (!d.name || d.instance) continue;
    Printer p;
    p.name = d.name;
    const char* info = cupsGetOption("printer-info", d.num_options, d.options);
    p.displayName = info && *info ? info : d.name;
    p.isDefault = d.is_default != 0;
    out.push_back(std::move(p));
  }
  cupsFreeDests(count, dests);
  // Puts the default printer first and keeps the rest in order, so A, B (default), C becomes B, A,
  // C; the print panel starts with the first entry.
  std::stable_partition(out.begin(), out.end(), [](const Printer& p) { return p.isDefault; });
  return out;
}

Result<int> CupsPrintSystem::submit(const PrintJob& job) {
  cups_option_t* options = nullptr;
  int count = 0;
  for (const auto& [name, value] : job.options) count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
  const int id = cupsPrintFile2(CUPS_HTTP_DEFAULT, job.printer.c_str(), job.file.c_str(), job.title.c_str(), count,
                                options);
  cupsFreeOptions(count, options);
  if (id <= 0) {
    const char* why = cupsLastErrorString();
    return Result<int>::failure(why && *why ? why : "The print server refused the job");
  }
  return id;
}

}  // namespace kit
