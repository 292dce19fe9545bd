#pragma once

#include <string>

namespace lb {

struct Mail {
  std::string to, subject, type, link, html;
};

// One JSON file per mail in the outbox folder ({to, subject, type, link, body,
// created_at}); written under a temporary name and renamed, so a reader never
// sees half a mail.
void write_mail(const std::string &outbox_dir, const Mail &mail);

}  // namespace lb
