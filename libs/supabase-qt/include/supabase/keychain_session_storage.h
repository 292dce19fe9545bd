#pragma once

#include "supabase/session_storage.h"

#include <QString>

#include <memory>

namespace supabase {

// Keeps the session in the operating system's credential store (Windows
// Credential Manager, macOS Keychain, Secret Service) through QtKeychain.
// When no credential store answers (e.g. a headless Linux machine without a
// Secret Service), it falls back to one file per key in fallbackDir that only
// the user can read and write (0600), and logs that once.
//
// Values are cached after the first read; writes are applied one at a time in
// request order, so a later remove never loses against an earlier write.
class KeychainSessionStorage final : public SessionStorage
{
public:
    KeychainSessionStorage(QString serviceName, QString fallbackDir);
    ~KeychainSessionStorage() override;

    QCoro::Task<std::optional<QString>> getItem(const QString &key) override;
    QCoro::Task<void> setItem(const QString &key, const QString &value) override;
    QCoro::Task<void> removeItem(const QString &key) override;

    // Skips the credential store entirely (tests of the file fallback).
    void setUseFileOnly(bool fileOnly);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace supabase
