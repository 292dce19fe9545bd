/*
 * Writes one outbox JSON file per mail. The file is named by the time in milliseconds plus random
 * hex, so mails written in the same millisecond get different names.
 */
#include "mail.h"

#include "app.h"
#include "crypto.h"

#include <chrono>
#include <filesystem>
#include <fstream>

namespace lb {

void write_mail(const std::string &outbox_dir, const Mail &m) {
  // An empty folder setting turns mail writing off.
  if (outbox_dir.empty()) return;
  namespace fs = std::filesystem;
  fs::create_directories(outbox_dir);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::string name = std::to_string(ms) + "-" + to_hex(random_bytes(6)) + ".json";
  // The leading dot and the .tmp suffix keep the partial file apart from finished .json names.
  fs::path tmp = fs::path(outbox_dir) / ("." + name + ".tmp");
  json doc = {{"to", m.to}, {"subject", m.subject}, {"type", m.type}, {"link", m.link}, {"body", m.html},
              {"created_at", iso_time(ms / 1000)}};
  {
    std::ofstream out(tmp, std::ios::binary);
    out << doc.dump(2) << "\n";
  }
  fs::rename(tmp, fs::path(outbox_dir) / name);
}

}  // namespace lb
