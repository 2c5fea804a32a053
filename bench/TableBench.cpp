#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Quillmark/app/FSFileStatistics.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/ui/TableView.h"

using namespace kit;

namespace {

// Ten thousand subtitle rows with a disclosure indicator.
struct ManyRows : TableViewDataSource, TableViewDelegate {
  int64_t tableViewNumberOfRowsInSection(TableView&, int64_t) override { return 10000; }
  Ref<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& ip) override {
    auto cell = table.dequeueReusableCellWithIdentifier("Row");
    if (!cell) {
      cell = TableViewCell::create(TableViewCellStyle::Subtitle, "Row");
      cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    }
    cell->textLabel()->setText("Row " + std::to_string(ip.row()));
    cell->detailTextLabel()->setText(std::to_string(ip.row() * 37 % 1000) + " files, 12.5 MB total");
    return cell;
  }
};

// One frame of a table being scrolled: the offset moves by 12 points (a fast finger at 60
// frames a second), rows coming into view are configured from reused cells, and the window
// is drawn at one pixel per point.
void BM_TableScrollFrame(benchmark::State& state) {
  HeadlessBackend backend;
  auto rows = std::make_shared<ManyRows>();
  auto table = TableView::create(backend.window()->bounds());
  table->setDataSource(rows);
  table->setDelegate(rows);
  backend.window()->addSubview(table);
  backend.render(1);
  double y = 0;
  for (auto _ : state) {
    y += 12;
    if (y > 44 * 9000) y = 0;
    table->setContentOffset({0, y});
    benchmark::DoNotOptimize(backend.render(1));
  }
}
BENCHMARK(BM_TableScrollFrame)->Unit(benchmark::kMillisecond);

// The Documents browser's totals of a folder of 40 project-like folders of 50 files each.
void BM_FolderStatistics(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("qm-bench-stats-" + std::to_string(::getpid()));
  fs::remove_all(root);
  for (int d = 0; d < 40; ++d) {
    fs::create_directories(root / std::to_string(d));
    for (int f = 0; f < 50; ++f) std::ofstream(root / std::to_string(d) / (std::to_string(f) + ".png")) << "x";
  }
  for (auto _ : state) {
    int64_t count = 0, size = 0;
    quillmark::subFileCountAndSubFileSizeForDirectory(&count, &size, root.string());
    benchmark::DoNotOptimize(count + size);
  }
  fs::remove_all(root);
}
BENCHMARK(BM_FolderStatistics)->Unit(benchmark::kMillisecond);

}  // namespace
