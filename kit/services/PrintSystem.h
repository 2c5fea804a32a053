#pragma once
#include <string>
#include <utility>
#include <vector>

#include "kit/foundation/Ref.h"
#include "kit/foundation/Result.h"

namespace kit {

// A printer the desktop's print system offers.
struct Printer {
  std::string name;         // the queue's name, which jobs are sent to
  std::string displayName;  // what the user sees (the printer's description, else its name)
  bool isDefault = false;
};

// One job: a file, the title the queue shows, and the job's options as the print system names
// them (for example "sides" = "two-sided-long-edge").
struct PrintJob {
  std::string printer;
  std::string file;
  std::string title;
  std::vector<std::pair<std::string, std::string>> options;
};

// The desktop's print system. Both calls may wait on the print server: run them off the main
// thread.
class PrintSystem {
 public:
  virtual ~PrintSystem() = default;
  // The printers there are (none when no print server answers), default first.
  virtual Result<std::vector<Printer>> printers() = 0;
  // Hands the job over; the job's number, or why the server refused it.
  virtual Result<int> submit(const PrintJob& job) = 0;
};

// Through CUPS, the print system of Linux desktops: the server named by the user's CUPS
// settings (CUPS_SERVER, client.conf), else the local one.
class CupsPrintSystem : public PrintSystem {
 public:
  Result<std::vector<Printer>> printers() override;
  Result<int> submit(const PrintJob& job) override;
};

}  // namespace kit
