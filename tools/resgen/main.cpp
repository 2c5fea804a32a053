// resgen: draws every named resource of the application into a folder, deterministically.
//   resgen --names names.txt --animations DIR --out DIR [--stamp FILE] [--only a,b,...]
//          [--jobs N] [--no-sheet]
// The list of names lives in names.txt; the expanded list is written as manifest.txt.
#include <execinfo.h>
#include <sched.h>
#include <rlottie_capi.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Canvas.h"
#include "Painters.h"
#include "Video.h"

namespace fs = std::filesystem;
using namespace resgen;

namespace {

// The CPUs this process may run on (its affinity mask, which taskset and container limits
// narrow), not the machine's count.
int cpusToRunOn() {
  // The mask has a fixed size, so the call can fail on a machine with very many CPUs. The fallback
  // may report 0 when the count is unknown, hence the minimum of 1.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

namespace {

// One file to produce. The kind selects the drawing routine, the type the file format; width and
// height are multiplied by scale to get pixels. The name may hold folders.
struct Item {
  std::string kind, name, type;
  int index = 0;  // the number put into the name pattern
  int width = 0, height = 0, scale = 1;
  std::string file() const {
    return name + (scale > 1 ? "@" + std::to_string(scale) + "x" : "") + "." + type;
  }
};

// Zero jobs means one per usable CPU, and an empty set of names means draw everything. The names
// in it are compared with Item::name, without scale or extension.
struct Options {
  std::string names, animations, out, stamp;
  std::set<std::string> only;
  int jobs = 0;
  bool sheet = true;
  bool timings = false;
};

// Only the first "%d" is replaced: "brand%d" with 7 gives "brand7". A pattern without one comes
// back unchanged, so a range over it would repeat the same name.
std::string format(const std::string& pattern, int n) {
  auto pos = pattern.find("%d");
  if (pos == std::string::npos) return pattern;
  return pattern.substr(0, pos) + std::to_string(n) + pattern.substr(pos + 2);
}

// Reads one entry per line as seven fields split by white space, and expands its number range into
// items. It stops at the first bad line, leaving items from earlier lines in the list, so the
// caller must check the result.
bool parseNames(const std::string& path, std::vector<Item>& items, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream fields(line);
    Item base;
    std::string pattern, range;
    // A line that is blank, or was only a comment, has no first field and is skipped; once a kind
    // is present the other six fields are required.
    if (!(fields >> base.kind)) continue;
    if (!(fields >> pattern >> range >> base.type >> base.width >> base.height >> base.scale)) {
      error = path + ":" + std::to_string(lineNo) + ": expected 7 fields";
      return false;
    }
    // A range of "-" keeps both ends at 0, so the loop below runs once with index 0. A range of
    // "3-5" gives three items.
    int first = 0, last = 0;
    if (range != "-") {
      if (std::sscanf(range.c_str(), "%d-%d", &first, &last) != 2 || last < first) {
        error = path + ":" + std::to_string(lineNo) + ": bad range " + range;
        return false;
      }
    }
    for (int n = first; n <= last; ++n) {
      Item it = base;
      it.index = n;
      it.name = format(pattern, n);
      items.push_back(it);
    }
  }
  return true;
}

// The group and template numbers of "mode<g>template<t>".
void templateNumbers(const std::string& name, int& g, int& t) {
  // Zeroes stay in place for whatever the name does not supply; "mode2template5" gives 2 and 5.
  g = t = 0;
  std::sscanf(name.c_str(), "mode%dtemplate%d", &g, &t);
}

// Draws one item; the caller owns the returned surface. Null for non-image kinds.
cairo_surface_t* render(const Item& it, std::string& error) {
  int pw = it.width * it.scale, ph = it.height * it.scale;
  // An entry without a size yields null and no error, and the caller then simply writes nothing
  // for it.
  if (pw <= 0 || ph <= 0) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
  if (!hasPixels(s)) {
    error = "cannot make a " + std::to_string(pw) + "x" + std::to_string(ph) + " picture";
    // Cairo hands back an error surface instead of null when it fails, and that too has to be
    // released.
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_t* cr = cairo_create(s);
  // Lets a painter work in its own fixed coordinates. A 540x960 picture of a 1080x1920 design gets
  // a scale of 0.5 both ways; other proportions stretch the drawing, as the axes are scaled
  // separately.
  auto design = [&](double dw, double dh) { cairo_scale(cr, pw / dw, ph / dh); };
  const std::string& k = it.kind;
  if (k == "wallpaper" || k == "wallpaperPrev") {
    design(1080, 1920);
    paintWallpaper(cr, it.index);
  } else if (k == "brand") {
    design(720, 720);
    paintBrandDesign(cr, it.index);
  } else if (k == "brandPrev") {
    design(720, 720);
    paintBrandPreview(cr, it.index);
  } else if (k == "templateArt") {
    design(720, 720);
    paintTemplateArt(cr, it.index);
  } else if (k == "templatePrev") {
    int g, t;
    templateNumbers(it.name, g, t);
    design(1080, 1920);
    paintTemplatePreview(cr, g, t);
  } else if (k == "groupIcon") {
    // This kind is laid out in the item's own width and height, so only the scale is applied and
    // the painter is told the size.
    cairo_scale(cr, it.scale, it.scale);
    paintGroupIcon(cr, it.index, it.width, it.height);
  } else if (k == "blueprint" || k == "blueprintBtn") {
    cairo_scale(cr, it.scale, it.scale);
    // The tiles of the smaller phones lie under a start button at 1.23 x the middle; tablets
    // under one 40-50 points below the middle, 100-120 high; the others just under the middle.
    double button = it.height / 2 + 45;
    if (it.name == "Blueprint_iP8BTN") button = 1.23 * it.height / 2;
    else if (it.name.rfind("Blueprint_iPad", 0) == 0) button = it.height / 2 + 95;
    paintBlueprint(cr, it.width, it.height, k == "blueprintBtn", button);
  } else if (k == "brush") {
    design(128, 128);
    paintBrush(cr, it.index);
  } else if (k == "icon") {
    cairo_scale(cr, it.scale, it.scale);
    std::string icon = fs::path(it.name).filename().string();  // "<bundle>/<name>" draws <name>
    if (!paintIcon(cr, icon, it.width, it.height)) error = "no icon drawing for " + it.name;
  } else if (k == "misc") {
    cairo_scale(cr, it.scale, it.scale);
    if (!paintMisc(cr, it.name, it.width, it.height)) error = "no drawing for " + it.name;
  } else {
    error = "unknown kind " + k;
  }
  // A cairo context keeps its first error and ignores later drawing, so one check at the end
  // covers all the painters. A more specific message set above is left alone.
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS && error.empty())
    error = std::string("drawing failed: ") + cairo_status_to_string(cairo_status(cr));
  // The context goes but the surface stays, since the caller holds its own reference; the flush
  // makes its pixels ready for direct reading.
  cairo_destroy(cr);
  cairo_surface_flush(s);
  return s;
}

// Any type other than "jpg" is written as PNG. The split at 400000 pixels puts a 640x640 picture
// (409600) on the large side and a 600x600 one (360000) on the small side.
std::vector<uint8_t> encode(const Item& it, cairo_surface_t* s) {
  if (it.type == "jpg") return encodeJPEG(s, it.kind == "wallpaper" ? 88 : 85);
  int pixels = cairo_image_surface_get_width(s) * cairo_image_surface_get_height(s);
  return encodePNG(s, pixels > 400000 ? 3 : 6);
}

// Renders a middle frame of a Lottie file; also proves that the player accepts it.
// The player keeps process-wide state (its model cache and render threads); one animation at a
// time keeps our use of it to a single caller.
cairo_surface_t* lottieFrame(const std::string& path, std::string& error) {
  // Being static, the mutex is shared by all the workers; the lock is held from loading until the
  // animation is destroyed.
  static std::mutex lottieMutex;
  std::lock_guard<std::mutex> lock(lottieMutex);
  Lottie_Animation* anim = lottie_animation_from_file(path.c_str());
  if (!anim) {
    error = "the animation player rejects " + path;
    return nullptr;
  }
  size_t frames = lottie_animation_get_totalframe(anim);
  const int side = 256;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
  if (!hasPixels(s)) {
    lottie_animation_destroy(anim);
    cairo_surface_destroy(s);
    error = "cannot make a picture for " + path;
    return nullptr;
  }
  // The player writes into the pixels behind cairo's back: the flush finishes pending drawing
  // first, and the mark_dirty afterwards tells cairo that the contents changed.
  cairo_surface_flush(s);
  // With 90 frames this picks frame 60.
  lottie_animation_render(anim, frames * 2 / 3, reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s)),
                          side, side, size_t(cairo_image_surface_get_stride(s)));
  cairo_surface_mark_dirty(s);
  lottie_animation_destroy(anim);
  // The surface is returned even with this error set, so the caller must both release it and look
  // at the message.
  if (frames == 0) error = "the animation " + path + " has no frames";
  return s;
}

// A file that cannot be opened gives an empty result, just like an empty file; the caller treats
// both as missing.
std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A grid of every picture with its file name, on a dark page, for review.
bool writeContactSheet(const std::string& path, const std::vector<Item>& items,
                       const std::vector<cairo_surface_t*>& thumbs) {
  // The box matches the 110 that main passes to thumbnail; change them together.
  const int cols = 20, cellW = 132, cellH = 150, box = 110, top = 70;
  int count = 0;
  for (auto* t : thumbs) count += t != nullptr;
  // Rounds up so that a part-filled row still gets its space: 41 pictures make 3 rows.
  int rows = (count + cols - 1) / cols;
  Picture page(cols * cellW + 20, top + rows * cellH + 20);
  if (!hasPixels(page.surface)) return false;
  cairo_t* cr = page.cr;
  setColor(cr, hex(0x1C1C1E));
  cairo_paint(cr);
  text(cr, "Quillmark resources — " + std::to_string(count) + " pictures", "Inter Bold 26",
       page.width / 2.0, 34, {1, 1, 1}, page.width - 40);
  int cell = 0;
  // Items and thumbs run in parallel by index, while cell counts only the pictures present, so
  // failed or non-image items leave no holes. Cell 21 lands in column 1 of row 1, at x 142 and y
  // 220.
  for (size_t i = 0; i < items.size(); ++i) {
    cairo_surface_t* t = thumbs[i];
    if (!t) continue;
    int cx = 10 + (cell % cols) * cellW, cy = top + (cell / cols) * cellH;
    ++cell;
    int tw = cairo_image_surface_get_width(t), th = cairo_image_surface_get_height(t);
    double x = cx + (cellW - tw) / 2.0, y = cy + 6 + (box - th) / 2.0;
    // A checkerboard shows where a picture is transparent.
    cairo_save(cr);
    cairo_rectangle(cr, x, y, tw, th);
    // The 8-unit squares can overrun the picture, 14 of them reaching 112 for a width of 110; the
    // clip trims them. The restore below must lift it before the label, which lies outside the
    // picture.
    cairo_clip(cr);
    for (int yy = 0; yy < th; yy += 8)
      for (int xx = 0; xx < tw; xx += 8) {
        setColor(cr, ((xx + yy) / 8) % 2 ? hex(0x4A4A4E) : hex(0x3A3A3E));
        cairo_rectangle(cr, x + xx, y + yy, 8, 8);
        cairo_fill(cr);
      }
    cairo_set_source_surface(cr, t, x, y);
    cairo_paint(cr);
    cairo_restore(cr);
    std::string label = fs::path(items[i].file()).filename().string();
    if (label.size() > 24) label = label.substr(0, 22) + "…";
    text(cr, label, "Inter Medium 10", cx + cellW / 2.0, cy + box + 22, hex(0xD0D0D4), cellW - 6);
  }
  std::vector<uint8_t> png = encodePNG(page.surface, 3);
  return !png.empty() && writeFile(path, png);
}

// Later options override earlier ones, except that names from repeated --only options add up. Both
// --names and --out are required; a --jobs value that is not a number reads as 0, the automatic
// choice.
bool parseArgs(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument and steps past it. At the end of the list it yields an empty string,
    // which for --names or --out makes the final check fail.
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--names") o.names = value();
    else if (a == "--animations") o.animations = value();
    else if (a == "--out") o.out = value();
    else if (a == "--stamp") o.stamp = value();
    else if (a == "--jobs") o.jobs = std::atoi(value().c_str());
    else if (a == "--no-sheet") o.sheet = false;
    else if (a == "--timings") o.timings = true;
    else if (a == "--only") {
      std::stringstream ss(value());
      std::string n;
      while (std::getline(ss, n, ',')) o.only.insert(n);
    } else {
      std::fprintf(stderr, "resgen: unknown argument %s\n", a.c_str());
      return false;
    }
  }
  return !o.names.empty() && !o.out.empty();
}

// What each thread is drawing, for the message when something crashes underneath us.
thread_local const char* currentItem = nullptr;

// Uses the plain write call because stdio is not allowed inside a signal handler. It goes on after
// a partial write and gives up quietly on an error.
void writeStderr(const char* s) {
  for (size_t n = std::strlen(s); n > 0;) {
    ssize_t w = ::write(STDERR_FILENO, s, n);
    if (w <= 0) return;
    s += w;
    n -= size_t(w);
  }
}

// Returns string literals, so the handler can use the result without any allocation.
const char* signalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "segmentation fault";
    case SIGBUS: return "bus error";
    case SIGFPE: return "arithmetic fault";
    case SIGILL: return "illegal instruction";
    case SIGABRT: return "aborted";
    default: return "fatal signal";
  }
}

// A fault inside a library ends the run with a message naming the item being drawn and a
// stack, rather than a bare "Segmentation fault". Nothing in here allocates or locks
// (the unwinder is loaded up front).
void onFatalSignal(int sig) {
  writeStderr("resgen: internal error (");
  writeStderr(signalName(sig));
  if (currentItem) {
    writeStderr(") while drawing \"");
    writeStderr(currentItem);
    writeStderr("\"");
  } else {
    writeStderr(") outside any item");
  }
  writeStderr("; no resources were stamped. Stack:\n");
  void* frames[48];
  // This variant writes straight to the descriptor, where backtrace_symbols would allocate memory.
  // The _exit that follows skips destructors and exit handlers, which could trip over the damaged
  // state, and status 3 sets a crash apart from the 1 and 2 that main returns.
  backtrace_symbols_fd(frames, backtrace(frames, 48), STDERR_FILENO);
  ::_exit(3);
}

void installCrashReport() {
  void* warm[1];
  backtrace(warm, 1);  // loads the unwinder now, not inside the handler
  struct sigaction sa {};
  sa.sa_handler = onFatalSignal;
  sigemptyset(&sa.sa_mask);
  // The default action is back in place as the handler starts, so the same signal raised again
  // ends the process instead of entering the handler once more.
  sa.sa_flags = SA_RESETHAND;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &sa, nullptr);
}

}  // namespace

// Runs in fixed stages: read the list, prepare shared state, draw on a pool of threads, then
// report, write the manifest and contact sheet, and stamp last. Returns 0 on success, 1 when
// something failed and 2 for bad arguments.
int main(int argc, char** argv) {
  Options opt;
  if (!parseArgs(argc, argv, opt)) {
    std::fprintf(stderr,
                 "usage: resgen --names FILE --animations DIR --out DIR [--stamp FILE] "
                 "[--only a,b] [--jobs N] [--no-sheet]\n");
    return 2;
  }
  std::vector<Item> items;
  std::string error;
  if (!parseNames(opt.names, items, error)) {
    std::fprintf(stderr, "resgen: %s\n", error.c_str());
    return 1;
  }
  installCrashReport();
  std::error_code ec;
  fs::create_directories(opt.out, ec);
  if (ec) {
    std::fprintf(stderr, "resgen: cannot make %s: %s\n", opt.out.c_str(), ec.message().c_str());
    return 1;
  }
  prepareText();  // fonts are set up here, before the workers start

  auto wanted = [&](const Item& it) { return opt.only.empty() || opt.only.count(it.name) > 0; };

  // One slot per item is made before the threads start. A worker writes only the slots of the
  // items it took, so these vectors need no lock, and they must not be resized while the pool
  // runs.
  std::vector<cairo_surface_t*> thumbs(items.size(), nullptr);
  std::vector<std::string> errors(items.size());
  std::atomic<size_t> next{0};
  std::mutex timingMutex;
  std::map<std::string, double> timing;  // milliseconds of work by kind, for --timings
  // The video is the longest single job: start it first so that it overlaps the pictures.
  std::vector<size_t> work(items.size());
  for (size_t i = 0; i < work.size(); ++i) work[i] = i;
  // Only indexes are reordered; items keep their place, so the manifest, messages and contact
  // sheet still follow names.txt.
  std::stable_partition(work.begin(), work.end(), [&](size_t i) { return items[i].kind == "video"; });
  // Produces one item by one of three routes (animation, video or drawn picture), leaving any
  // failure in errors[i] and a small copy in thumbs[i] for the contact sheet.
  auto draw = [&](size_t i) {
    const Item& it = items[i];
    std::string path = opt.out + "/" + it.file();
    // Names may contain folders. A failure here is not reported by itself; it shows up when the
    // file cannot be written.
    std::error_code dirError;
    fs::create_directories(fs::path(path).parent_path(), dirError);
    if (it.kind == "lottie") {
      std::string src = opt.animations + "/" + it.name + ".json";
      auto bytes = readFile(src);
      if (bytes.empty()) {
        errors[i] = "missing animation " + src;
        return;
      }
      if (!writeFile(path, bytes)) errors[i] = "cannot write " + path;
      // The frame comes from the copy just written, not the source, so the check covers the file
      // in the output folder.
      if (cairo_surface_t* frame = lottieFrame(path, errors[i])) {
        thumbs[i] = thumbnail(frame, 110);
        cairo_surface_destroy(frame);
      }
      return;
    }
    if (it.kind == "video") {
      cairo_surface_t* poster = nullptr;
      // At 24 frames a second for 3 seconds the clip has 72 frames. A poster can come back even
      // when encoding failed later, so it is released whatever the result.
      errors[i] = writeBackgroundVideo(path, it.width, it.height, 24, 3.0, &poster);
      if (poster) {
        thumbs[i] = thumbnail(poster, 110);
        cairo_surface_destroy(poster);
      }
      return;
    }
    cairo_surface_t* s = render(it, errors[i]);
    // Either errors[i] holds the reason or the item had no size to draw.
    if (!s) return;
    std::vector<uint8_t> bytes = encode(it, s);
    if (bytes.empty()) {
      if (errors[i].empty()) errors[i] = "cannot encode " + it.file();
    } else if (!writeFile(path, bytes)) {
      errors[i] = "cannot write " + path;
    }
    thumbs[i] = thumbnail(s, 110);
    cairo_surface_destroy(s);
  };
  auto worker = [&]() {
    // The atomic counter hands each position to exactly one worker, whichever is free first; a
    // worker stops once its number is past the end.
    for (size_t w; (w = next++) < work.size();) {
      size_t i = work[w];
      const Item& it = items[i];
      if (!wanted(it)) continue;
      auto started = std::chrono::steady_clock::now();
      // The pointer refers to the item's own string, which stays valid because the list is not
      // changed after parsing.
      currentItem = it.name.c_str();
      // An exception that left a thread's function would terminate the program; caught here, it
      // fails one item and the worker carries on.
      try {
        draw(i);
      } catch (const std::exception& e) {
        errors[i] = std::string("failed: ") + e.what();
      } catch (...) {
        errors[i] = "failed";
      }
      currentItem = nullptr;
      if (opt.timings) {
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        std::lock_guard<std::mutex> lock(timingMutex);
        timing[it.kind] += ms;
      }
    }
  };
  int jobs = opt.jobs > 0 ? opt.jobs : cpusToRunOn();
  std::vector<std::thread> pool;
  for (int j = 0; j < jobs; ++j) {
    try {
      pool.emplace_back(worker);
    } catch (const std::system_error& e) {
      // Fewer threads only make it slower; with none, this thread does the work.
      std::fprintf(stderr, "resgen: started %zu of %d threads: %s\n", pool.size(), jobs, e.what());
      break;
    }
  }
  if (pool.empty()) worker();
  // After the joins no worker is left, so timing, errors and thumbs can be read without locks.
  for (auto& t : pool) t.join();
  // Times are summed over all threads, so a total can exceed the time the run took. Without
  // --timings the map is empty and nothing is printed.
  for (const auto& [kind, ms] : timing) std::printf("resgen: %-14s %8.0f ms\n", kind.c_str(), ms);
  int failures = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!errors[i].empty()) {
      std::fprintf(stderr, "resgen: %s: %s\n", items[i].name.c_str(), errors[i].c_str());
      ++failures;
    }
  }

  // The manifest, in names.txt order.
  std::string manifest;
  // Each item is listed, including those that failed or that --only left out, so a partial run
  // writes the same manifest as a full one.
  for (size_t i = 0; i < items.size(); ++i)
    if (!items[i].file().empty()) manifest += items[i].file() + "\n";
  std::vector<uint8_t> mbytes(manifest.begin(), manifest.end());
  if (!writeFile(opt.out + "/manifest.txt", mbytes)) {
    std::fprintf(stderr, "resgen: cannot write %s/manifest.txt\n", opt.out.c_str());
    ++failures;
  }

  // A partial run skips the sheet, which would otherwise replace a full one with just a few
  // pictures. A failure here is reported but does not count against the run.
  if (opt.sheet && opt.only.empty()) {
    currentItem = "contact-sheet.png";
    if (!writeContactSheet(opt.out + "/contact-sheet.png", items, thumbs))
      std::fprintf(stderr, "resgen: cannot write the contact sheet (continuing)\n");
    currentItem = nullptr;
  }
  for (auto* t : thumbs)
    if (t) cairo_surface_destroy(t);
  // This waits until after the contact sheet, which still draws its labels with text.
  releaseText();
  if (failures) {
    std::fprintf(stderr, "resgen: %d item%s failed; no resources were stamped\n", failures,
                 failures == 1 ? "" : "s");
    return 1;
  }
  // The stamp comes last and only when nothing was counted as failed, so writing it marks a run
  // whose files are all in place.
  if (!opt.stamp.empty()) {
    std::vector<uint8_t> stamp = {'o', 'k', '\n'};
    if (!writeFile(opt.stamp, stamp)) {
      std::fprintf(stderr, "resgen: cannot write %s\n", opt.stamp.c_str());
      return 1;
    }
  }
  return 0;
}
