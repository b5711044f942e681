#include "tools/lib/discwriter.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "PS2/discnames.h"
#include "platform/io/hostfile.h"

std::string DiscWriter::path_of(const std::string &logical) const {
  char disc[VK_FILENAME_MAX];
  // (The rules read a C string: a zero byte would end the name early.)
  if (logical.find('\0') != std::string::npos || !VKSystem__ProcessFileName(disc, logical.c_str()))
    throw std::invalid_argument("name refused by the disc name rules: " + plat::printable(logical));
  // "cdrom:\ROVEROZU\DATA\X.VKE;1" -> <root>/ROVEROZU/DATA/X.VKE
  std::string p(disc);
  p = p.substr(p.find(':') + 1);
  if (p.size() >= 2 && p.compare(p.size() - 2, 2, ";1") == 0) p.resize(p.size() - 2);
  for (char &c : p)
    if (c == '\\') c = '/';
  return m_root + p;
}

std::string DiscWriter::file(const std::string &logical, const std::vector<uint8_t> &bytes) const {
  std::string path = path_of(logical);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // Written whole under a temporary name, then renamed: a file on the disc
  // is never half written.
  std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      throw std::runtime_error("cannot write " + path);
    }
  }
  std::error_code error;
  std::filesystem::rename(temp, path, error);
  if (error) {
    std::filesystem::remove(temp, error);
    throw std::runtime_error("cannot write " + path);
  }
  return path;
}

std::string DiscWriter::text(const std::string &logical, const std::string &text) const {
  return file(logical, std::vector<uint8_t>(text.begin(), text.end()));
}
