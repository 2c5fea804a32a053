#pragma once
// Shared by the fuzz targets, their replay programs and the seed maker: a scratch home in
// memory-backed storage, the packing of a project folder into one input, and the check that
// stops a run when a property does not hold.
#include <stdlib.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace qmfuzz {

using Bytes = std::vector<uint8_t>;

// A property of the code under test failed: say which and stop (libFuzzer keeps the input).
[[noreturn]] inline void broken(const char* what) {
  std::fprintf(stderr, "fuzz property broken: %s\n", what);
  std::abort();
}
inline void require(bool ok, const char* what) {
  if (!ok) broken(what);
}

// One scratch folder per process, in /dev/shm when it has room (a container's is often 64 MB,
// and a full one fails writes that the targets would blame on the readers); removed at exit (after
// everything made later, which may still use it). Its name is made unique by mkdtemp, not by
// the process id: processes in other PID namespaces (containers sharing /dev/shm) can have the
// same id, and two fuzzers in one folder would read and move each other's files.
inline const std::string& scratch() {
  struct Folder {
    std::string path;
    Folder() {
      struct statvfs room {};
      const bool shm = ::statvfs("/dev/shm", &room) == 0 && uint64_t(room.f_bavail) * room.f_frsize >= (1ull << 30);
      std::string pattern =
          (shm ? std::string("/dev/shm") : std::filesystem::temp_directory_path().string()) + "/qm-fuzz-XXXXXX";
      if (!::mkdtemp(pattern.data())) {
        std::perror("fuzz: no scratch folder");
        std::abort();
      }
      path = pattern;
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Folder folder;
  return folder.path;
}

// Writes an input where the code under test reads it. A file that cannot be written stops the
// run as a failure of the machine (full or missing scratch storage), never blamed on the reader.
inline void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  out.close();
  if (!out) {
    std::fprintf(stderr, "fuzz: cannot write the input to %s: %s\n", path.c_str(), std::strerror(errno));
    std::abort();
  }
}

// A project folder as one input: entries of [name length: 1 byte][name][size: 4 bytes, little
// endian][bytes], as many as fit. A size running past the end takes what is left.
struct PackedFile {
  std::string name;
  Bytes bytes;
};

inline Bytes pack(const std::vector<PackedFile>& files) {
  Bytes out;
  for (const auto& f : files) {
    out.push_back(uint8_t(std::min<size_t>(f.name.size(), 255)));
    out.insert(out.end(), f.name.begin(), f.name.begin() + std::min<size_t>(f.name.size(), 255));
    const uint32_t n = uint32_t(f.bytes.size());
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(n >> (8 * i)));
    out.insert(out.end(), f.bytes.begin(), f.bytes.end());
  }
  return out;
}

inline std::vector<PackedFile> unpack(const uint8_t* data, size_t size, size_t maxFiles = 64) {
  std::vector<PackedFile> files;
  size_t pos = 0;
  while (pos < size && files.size() < maxFiles) {
    const size_t nameLen = data[pos++];
    if (size - pos < nameLen) break;
    PackedFile f;
    f.name.assign(reinterpret_cast<const char*>(data + pos), nameLen);
    pos += nameLen;
    uint32_t n = 0;
    for (int i = 0; i < 4 && pos < size; ++i) n |= uint32_t(data[pos++]) << (8 * i);
    const size_t take = std::min<size_t>(n, size - pos);
    f.bytes.assign(data + pos, data + pos + take);
    pos += take;
    files.push_back(std::move(f));
  }
  return files;
}

// The state files of one layer as one input: [size of the layer state: 4 bytes][layer state]
// [text state].
inline Bytes packStates(const Bytes& layerState, const Bytes& textState) {
  Bytes out;
  const uint32_t n = uint32_t(layerState.size());
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(n >> (8 * i)));
  out.insert(out.end(), layerState.begin(), layerState.end());
  out.insert(out.end(), textState.begin(), textState.end());
  return out;
}

inline std::pair<Bytes, Bytes> unpackStates(const uint8_t* data, size_t size) {
  uint32_t n = 0;
  size_t pos = 0;
  for (int i = 0; i < 4 && pos < size; ++i) n |= uint32_t(data[pos++]) << (8 * i);
  const size_t take = std::min<size_t>(n, size - pos);
  return {Bytes(data + pos, data + pos + take), Bytes(data + pos + take, data + size)};
}

}  // namespace qmfuzz
